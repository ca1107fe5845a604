#include "http/outbound.h"

#include <httplib.h>

namespace tf::http {

namespace {

httplib::Client makeClient(const std::string& baseUrl, const OutboundOptions& options) {
  httplib::Client client(baseUrl);
  auto split = [](std::chrono::milliseconds ms) {
    return std::pair<time_t, time_t>(ms.count() / 1000, (ms.count() % 1000) * 1000);
  };
  auto [cs, cu] = split(options.connectTimeout);
  auto [rs, ru] = split(options.requestTimeout);
  client.set_connection_timeout(cs, cu);
  client.set_read_timeout(rs, ru);
  client.set_write_timeout(rs, ru);
  client.set_url_encode(false);
  client.set_keep_alive(false);
  client.enable_server_certificate_verification(true);
  if (!options.caFile.empty()) client.set_ca_cert_path(options.caFile);
  return client;
}

Result<OutboundAnswer> finish(const std::string& where, const httplib::Result& result, bool tooLong,
                              const OutboundOptions& options) {
  if (tooLong)
    return fail(where + ": answer longer than " + std::to_string(options.maxBodyBytes) + " bytes");
  if (!result) {
    std::string reason = httplib::to_string(result.error());
    if (result.error() == httplib::Error::SSLServerVerification)
      reason += " (certificate not trusted)";
    return fail(where + ": " + reason);
  }
  return OutboundAnswer{result->status, {}};
}

}  // namespace

Result<OutboundAnswer> outboundGet(const std::string& baseUrl, const std::string& pathAndQuery,
                                   const OutboundOptions& options) {
  auto client = makeClient(baseUrl, options);
  if (!client.is_valid()) return fail("invalid address " + baseUrl);
  std::string body;
  bool tooLong = false;
  auto result = client.Get(pathAndQuery, httplib::Headers{}, [&](const char* data, size_t length) {
    if (body.size() + length > options.maxBodyBytes) return !(tooLong = true);
    body.append(data, length);
    return true;
  });
  auto answer = finish("GET " + baseUrl + pathAndQuery, result, tooLong, options);
  if (answer) answer->body = std::move(body);
  return answer;
}

Result<OutboundAnswer> outboundPost(const std::string& baseUrl, const std::string& pathAndQuery,
                                    const std::string& body, const std::string& contentType,
                                    const OutboundOptions& options) {
  auto client = makeClient(baseUrl, options);
  if (!client.is_valid()) return fail("invalid address " + baseUrl);
  auto result = client.Post(pathAndQuery, body, contentType);
  bool tooLong = result && result->body.size() > options.maxBodyBytes;
  auto answer = finish("POST " + baseUrl + pathAndQuery, result, tooLong, options);
  if (answer) answer->body = std::move(result->body);
  return answer;
}

std::string percentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace tf::http
