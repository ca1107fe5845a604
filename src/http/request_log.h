// The request log: one line per API request, appended to a file that grows
// over all runs until it reaches `maxFileBytes`; then it becomes NAME.1 (the
// older ones NAME.2 and so on) and a new file starts, so at most `files`
// files of the log are kept:
//   [API] 2024/05/01 - 08:30:05 | 200 |     1.234ms |   127.0.0.1 | GET     "/api"
// Method and path are the client's: control bytes, quotes and backslashes
// are escaped (\x0d, \", \\) and both are cut to a fixed length, so one
// request writes one line of bounded length. A writer thread of its own
// takes the lines to the file within `flushEvery` of their request (at once
// when many wait), so that a request does not wait for the disk; the last
// ones are written when the log is closed. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "http/httplib_fwd.h"
#include "util/error.h"

namespace tf::http {

struct RequestLogLimits {
  uint64_t maxFileBytes = 10u << 20;
  unsigned files = 10;  // the current one included
  std::chrono::milliseconds flushEvery{20};
};

class RequestLog {
 public:
  // Opens the file for appending, creating it when missing.
  static Result<RequestLog> open(const std::filesystem::path& path, RequestLogLimits limits = {});
  RequestLog(RequestLog&& other) noexcept;
  RequestLog& operator=(RequestLog&&) = delete;
  // Writes the lines still waiting.
  ~RequestLog();

  void write(const httplib::Request& req, const httplib::Response& res, double elapsedMicroseconds);
  // Appends one line as it is.
  void append(std::string_view text);
  // Writes every line appended so far to the file before it returns (for a
  // station about to end).
  void flush();

  // The line written for one request, its "\n" included.
  static std::string line(const std::string& stamp, int status, double elapsedMicroseconds,
                          std::string_view remoteAddr, std::string_view method,
                          std::string_view path);

 private:
  class Files;
  class Writer;
  explicit RequestLog(std::unique_ptr<Writer> writer);

  std::unique_ptr<Writer> writer_;
};

}  // namespace tf::http
