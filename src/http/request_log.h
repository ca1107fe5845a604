// The request log: one line per API request, appended to a file that is
// opened once at start and grows over all runs:
//   [API] 2024/05/01 - 08:30:05 | 200 |     1.234ms |   127.0.0.1 | GET     "/api"
// Method and path are the client's: control bytes, quotes and backslashes
// are escaped (\x0d, \", \\) and both are cut to a fixed length, so one
// request writes one line of bounded length.
#pragma once

#include <httplib.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::http {

class RequestLog {
 public:
  // Opens the file for appending, creating it when missing.
  static Result<RequestLog> open(const std::string& path);
  RequestLog(RequestLog&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  RequestLog& operator=(RequestLog&&) = delete;
  ~RequestLog();

  void write(const httplib::Request& req, const httplib::Response& res, double elapsedMicroseconds);

  // The line written for one request, its "\n" included.
  static std::string line(const std::string& stamp, int status, double elapsedMicroseconds,
                          std::string_view remoteAddr, std::string_view method,
                          std::string_view path);

 private:
  explicit RequestLog(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  std::mutex mutex_;
};

}  // namespace tf::http
