// The request log: one line per API request, appended to a file that is
// opened once at start and grows over all runs:
//   [API] 2024/05/01 - 08:30:05 | 200 |     1.234ms |   127.0.0.1 | GET     "/api"
#pragma once

#include <httplib.h>

#include <cstdio>
#include <mutex>
#include <string>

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

 private:
  explicit RequestLog(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  std::mutex mutex_;
};

}  // namespace tf::http
