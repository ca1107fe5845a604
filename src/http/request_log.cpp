#include "http/request_log.h"

#include <cerrno>
#include <cstring>

#include "util/time.h"

namespace tf::http {

Result<RequestLog> RequestLog::open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return fail("open " + path + ": " + std::strerror(errno));
  return RequestLog(file);
}

RequestLog::~RequestLog() {
  if (file_) std::fclose(file_);
}

void RequestLog::write(const httplib::Request& req, const httplib::Response& res,
                       double elapsedMicroseconds) {
  std::string stamp = localClockText("%Y/%m/%d - %H:%M:%S");
  char elapsed[32];
  if (elapsedMicroseconds < 1000)
    std::snprintf(elapsed, sizeof elapsed, "%.3fµs", elapsedMicroseconds);
  else if (elapsedMicroseconds < 1e6)
    std::snprintf(elapsed, sizeof elapsed, "%.3fms", elapsedMicroseconds / 1e3);
  else
    std::snprintf(elapsed, sizeof elapsed, "%.3fs", elapsedMicroseconds / 1e6);
  char line[512];
  int n = std::snprintf(line, sizeof line, "[API] %s | %3d | %13s | %15s | %-7s \"", stamp.c_str(),
                        res.status, elapsed, req.remote_addr.c_str(), req.method.c_str());
  std::string text(line, static_cast<size_t>(n > 0 ? n : 0));
  text.append(req.path).append("\"\n");
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

}  // namespace tf::http
