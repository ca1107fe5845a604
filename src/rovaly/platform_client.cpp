/*
 * Builds the requests to the Rovaly platform and sends them through two clients, one for the
 * notification address and one for the rest. The endpoint methods encode their values, assemble
 * path, query or JSON body, and pass through one private send(), which tightens the limits for
 * answers expected to be small. Nothing is changed after construction, so calls need no order.
 * Failures of the notification are masked before they leave, because they carry a token.
 */
#include "rovaly/platform_client.h"

#include <algorithm>

#include "util/json_text.h"

namespace tf::rovaly {

namespace {

// The platform's encoding: letters, digits and hyphens pass unchanged.
std::string enc(std::string_view value) {
  // The "-" names the one extra character left alone; an "&" in a value becomes %26 and cannot
  // start a new query pair.
  return http::percentEncode(value, "-");
}

// The paths below begin with "/", so a configured address ending in one or more slashes would
// otherwise give a doubled slash.
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Every answer but the runner list is a small object.
constexpr size_t kSmallAnswerBytes = 1u << 20;

}  // namespace

PlatformClient::PlatformClient(std::string baseUrl, std::string notifyUrl,
                               http::OutboundOptions options)
    : base_(withoutTrailingSlash(std::move(baseUrl)), options),
      notify_(withoutTrailingSlash(std::move(notifyUrl)), options) {}

CallResult PlatformClient::send(const http::OutboundClient& to,
                                const http::OutboundRequest& request, bool large) const {
  // A copy, so tighter limits for one call leave the client's configured options as they are for
  // the next.
  http::OutboundOptions options = to.options();
  if (!large) {
    // A small answer has no reason to take longer than connecting and one wait.
    auto small = options.connectTimeout + options.requestTimeout;
    // The total is only ever lowered, except that zero is replaced by the sum. With 5 s to connect
    // and 10 s per wait, a total of 60 s becomes 15 s, while one of 8 s stays.
    if (options.totalTimeout.count() == 0 || options.totalTimeout > small)
      options.totalTimeout = small;
    options.maxBodyBytes = std::min(options.maxBodyBytes, kSmallAnswerBytes);
  }
  return to.send(request, options);
}

namespace {
// Shared by the call and by runnerInfoUrl(), so the address shown to a caller is the one
// requested.
std::string runnerInfoPath(std::string_view timingId, std::string_view slug) {
  return "/api/bibs/runner-info/" + enc(timingId) + "/" + enc(slug);
}
}  // namespace

std::string PlatformClient::runnerInfoUrl(std::string_view timingId, std::string_view slug) const {
  return base_.baseUrl() + runnerInfoPath(timingId, slug);
}

CallResult PlatformClient::runnerInfo(std::string_view timingId, std::string_view slug) const {
  // The list of a large race is long: it may take the whole call deadline.
  return send(base_, {"GET", runnerInfoPath(timingId, slug), {}, {}}, true);
}

CallResult PlatformClient::statementSigns(std::string_view timingId, std::string_view slug,
                                          std::string_view idCard) const {
  // The JSON carries the values as JSON strings, escaped by appendJsonString(), while the path
  // carries the same ids percent-encoded; the two encodings must not be swapped.
  std::string body = "{\"id_cards\":[";
  appendJsonString(body, idCard);
  body.append("],\"race_id\":");
  appendJsonString(body, timingId);
  body.append(",\"slug\":");
  appendJsonString(body, slug);
  body.push_back('}');
  return send(base_,
              {"GET", "/api/bibs/statement-signs/" + enc(timingId) + "/" + enc(slug),
               std::move(body), "application/json"},
              false);
}

CallResult PlatformClient::sendBibsQuery(std::string_view timingId, std::string_view idCard) const {
  return send(base_,
              {"GET",
               "/api/send-bibs?marathon_id=" + enc(timingId) + "&mode=query&&idcard=" + enc(idCard),
               {},
               {}},
              false);
}

namespace {

std::string sentBibsQuery(const SentBib& s) {
  // Pointers avoid copying the strings; they stay valid because `s` outlives this call. The order
  // of the rows is the order sent.
  const std::pair<const char*, const std::string*> pairs[] = {
      {"bib", &s.bib},         {"gender", &s.gender}, {"id_card", &s.id_card},
      {"item", &s.item},       {"name", &s.name},     {"race_id", &s.race_id},
      {"sent_at", &s.sent_at}, {"slug", &s.slug},     {"token", &s.token},
  };
  std::string query;
  for (const auto& [key, value] : pairs) {
    // An empty value still gives "key=", so after the first pair the query is never empty and each
    // later pair gets its separator.
    if (!query.empty()) query.push_back('&');
    query.append(key).push_back('=');
    query.append(enc(*value));
  }
  return query;
}

}  // namespace

// The token stands in clear text here; pass the result through maskToken() before writing it to
// the console.
std::string PlatformClient::sentBibsUrl(const SentBib& sent) const {
  return notify_.baseUrl() + "/api/sent-bibs?" + sentBibsQuery(sent);
}

CallResult PlatformClient::sentBibs(const SentBib& sent) const {
  auto answer = send(notify_, {"GET", "/api/sent-bibs?" + sentBibsQuery(sent), {}, {}}, false);
  // The failure names the address, token included; it goes to the console.
  if (!answer) answer.error().message = maskToken(std::move(answer.error().message));
  return answer;
}

std::string maskToken(std::string text) {
  constexpr std::string_view kKey = "token=";
  for (size_t at = text.find(kKey); at != std::string::npos; at = text.find(kKey, at)) {
    // Step past the key to its value. In "token=ab12&x=1" the value runs from 6 to 10, giving
    // "token=***&x=1". An empty value gets the stars too, and a value with no delimiter runs to
    // the end of the text.
    at += kKey.size();
    size_t end = text.find_first_of("& \t\r\n\"'", at);
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, "***");
    // Searching resumes after the three stars, so the same key is not found again and the loop
    // ends.
    at += 3;
  }
  return text;
}

CallResult PlatformClient::clockScore(std::string_view timingId, std::string_view epc) const {
  return send(base_, {"GET", "/api/clockscore/" + enc(timingId) + "?epc=" + enc(epc), {}, {}},
              false);
}

}  // namespace tf::rovaly
