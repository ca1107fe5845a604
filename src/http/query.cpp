/*
 * Cuts a request target down to its query, splits that into pairs and only then decodes each name
 * and value, so an encoded "%26" or "%3D" never acts as a separator.
 */
#include "http/query.h"

#include "util/codec.h"

namespace tf::http {

namespace {

std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
               hexDigitValue(text[i + 2]) >= 0) {
      // The two digits form one byte: "%41" gives 4 << 4 | 1 = 65, "A".
      out.push_back(
          static_cast<char>(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

QueryPairs parseQuery(std::string_view target) {
  // Without a "?" the whole text is parsed as the query.
  if (auto at = target.find('?'); at != std::string_view::npos) target.remove_prefix(at + 1);
  if (auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  QueryPairs pairs;
  while (!target.empty()) {
    auto end = target.find('&');
    std::string_view part = target.substr(0, end);
    target = end == std::string_view::npos ? std::string_view() : target.substr(end + 1);
    if (part.empty()) continue;
    // Later "=" stay in the value: "a=b=c" gives "a" and "b=c".
    auto eq = part.find('=');
    if (eq == std::string_view::npos)
      pairs.emplace_back(decode(part), std::string());
    else
      pairs.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
  }
  return pairs;
}

}  // namespace tf::http
