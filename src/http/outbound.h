// Outbound HTTP and HTTPS calls: to the host station and to the online
// platform. Every call has the station's time limits, so a silent peer
// cannot hold the request lock for long; HTTPS verifies the peer's
// certificate against the system's CAs and an optional extra CA file.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::http {

struct OutboundOptions {
  std::chrono::milliseconds connectTimeout{3000};
  // Limit for each wait on the peer while sending or reading.
  std::chrono::milliseconds requestTimeout{15000};
  // An extra CA certificate file (PEM) trusted beside the system's.
  std::string caFile;
  // Answers longer than this are refused.
  size_t maxBodyBytes = 256u << 20;
};

struct OutboundAnswer {
  int status = 0;
  std::string body;
};

// `baseUrl` is scheme, host and optional port ("https://api.example:8443",
// "http://192.168.1.20:8809"); `pathAndQuery` starts with "/". Fails with a
// message naming the address when the peer cannot be reached, does not
// answer in time, or its answer is too long; any status is an answer.
Result<OutboundAnswer> outboundGet(const std::string& baseUrl, const std::string& pathAndQuery,
                                   const OutboundOptions& options);
Result<OutboundAnswer> outboundPost(const std::string& baseUrl, const std::string& pathAndQuery,
                                    const std::string& body, const std::string& contentType,
                                    const OutboundOptions& options);

// Percent-encodes a query or path value: letters, digits and "-", "_", ".",
// "~" pass unchanged, every other byte becomes %XX.
std::string percentEncode(std::string_view value);

}  // namespace tf::http
