#include "http/request_log.h"

#include <cerrno>
#include <cstring>

#include "util/time.h"

namespace tf::http {

namespace {

// Longest method and path written; a request line of the client's choosing
// must not make the log's lines long.
constexpr size_t kMaxMethod = 16;
constexpr size_t kMaxPath = 2048;

// Appends `text` with control bytes, quotes and backslashes escaped so that a
// client cannot start a line of its own or end the quoted field; at most
// `limit` bytes of it, then "...".
void appendEscaped(std::string& out, std::string_view text, size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  bool cut = text.size() > limit;
  for (unsigned char byte : text.substr(0, limit)) {
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte == 0x7f) {
      out.append("\\x");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  if (cut) out.append("...");
}

// Left-aligns `text` in a field of `width` characters.
void appendPadded(std::string& out, std::string_view text, size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// Right-aligns `text` in a field of `width` characters.
void appendRight(std::string& out, std::string_view text, size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

}  // namespace

Result<RequestLog> RequestLog::open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) return fail("open " + path + ": " + std::strerror(errno));
  return RequestLog(file);
}

RequestLog::~RequestLog() {
  if (file_) std::fclose(file_);
}

std::string RequestLog::line(const std::string& stamp, int status, double elapsedMicroseconds,
                             std::string_view remoteAddr, std::string_view method,
                             std::string_view path) {
  char number[32];
  if (elapsedMicroseconds < 1000)
    std::snprintf(number, sizeof number, "%.3fµs", elapsedMicroseconds);
  else if (elapsedMicroseconds < 1e6)
    std::snprintf(number, sizeof number, "%.3fms", elapsedMicroseconds / 1e3);
  else
    std::snprintf(number, sizeof number, "%.3fs", elapsedMicroseconds / 1e6);
  std::string text = "[API] " + stamp + " | ";
  appendRight(text, std::to_string(status), 3);
  text.append(" | ");
  appendRight(text, number, 13);
  text.append(" | ");
  std::string remote;
  appendEscaped(remote, remoteAddr, 64);
  appendRight(text, remote, 15);
  text.append(" | ");
  std::string verb;
  appendEscaped(verb, method, kMaxMethod);
  appendPadded(text, verb, 7);
  text.append(" \"");
  appendEscaped(text, path, kMaxPath);
  text.append("\"\n");
  return text;
}

void RequestLog::write(const httplib::Request& req, const httplib::Response& res,
                       double elapsedMicroseconds) {
  std::string text = line(localClockText("%Y/%m/%d - %H:%M:%S"), res.status, elapsedMicroseconds,
                          req.remote_addr, req.method, req.path);
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

}  // namespace tf::http
