#include "http/request_log.h"

#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "util/time.h"
#include "util/utf8_path.h"

namespace tf::http {

namespace {

// Longest method and path written, escapes included; a request line of the
// client's choosing must not make the log's lines long.
constexpr size_t kMaxMethod = 16;
constexpr size_t kMaxPath = 512;

// Appends `text` with control bytes, quotes and backslashes escaped so that a
// client cannot start a line of its own or end the quoted field; at most
// `limit` bytes of the escaped text, then "..." when some was left out.
void appendEscaped(std::string& out, std::string_view text, size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t written = 0;
  size_t boundary = out.size();  // where the last UTF-8 sequence started
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continues = (byte & 0xC0) == 0x80;
    if (!continues) boundary = out.size();
    char escaped[4];
    size_t n = 0;
    if (byte == '"' || byte == '\\') {
      escaped[n++] = '\\';
      escaped[n++] = static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7f) {
      escaped[n++] = '\\';
      escaped[n++] = 'x';
      escaped[n++] = kHex[byte >> 4];
      escaped[n++] = kHex[byte & 15];
    } else {
      escaped[n++] = static_cast<char>(byte);
    }
    if (written + n > limit) {
      if (continues) out.resize(boundary);  // no character cut in two
      out.append("...");
      return;
    }
    out.append(escaped, n);
    written += n;
  }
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

namespace {

std::FILE* openForAppending(const std::filesystem::path& path) {
#ifdef _WIN32
  return ::_wfopen(path.c_str(), L"ab");
#else
  return std::fopen(path.c_str(), "ab");
#endif
}

}  // namespace

// The log's files: the current one, and those moved aside. Used by the
// writer thread alone.
class RequestLog::Files {
 public:
  Files(std::FILE* file, std::filesystem::path path, RequestLogLimits limits, uint64_t size)
      : file_(file), path_(std::move(path)), limits_(limits), size_(size) {}
  ~Files() {
    if (file_) std::fclose(file_);
  }

  // Appends one line, moving the full file aside first.
  void append(std::string_view text) {
    if (size_ + text.size() > limits_.maxFileBytes && size_ >= nextTry_) {
      if (rotate())
        nextTry_ = 0;
      else
        nextTry_ = size_ + limits_.maxFileBytes / 10;
    }
    // A log that could not be moved aside stops at twice its size.
    if (!file_ || size_ + text.size() > 2 * limits_.maxFileBytes) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    size_ += text.size();
  }
  void flush() {
    if (file_) std::fflush(file_);
  }

 private:
  std::filesystem::path numbered(unsigned n) const {
    std::filesystem::path name = path_;
    name += "." + std::to_string(n);
    return name;
  }
  // Moves the full file aside and starts a new one; false when the file
  // could not be moved (another program holds it), and it goes on growing.
  bool rotate() {
    std::fclose(file_);
    std::error_code ec;
    const unsigned last = limits_.files > 1 ? limits_.files - 1 : 0;
    if (last > 0) {
      std::filesystem::remove(numbered(last), ec);
      for (unsigned n = last; n > 1; --n) std::filesystem::rename(numbered(n - 1), numbered(n), ec);
      std::filesystem::rename(path_, numbered(1), ec);
    } else {
      std::filesystem::remove(path_, ec);
    }
    const bool moved = !std::filesystem::exists(path_, ec);
    file_ = openForAppending(path_);
    if (moved) size_ = 0;
    return moved && file_;
  }

  std::FILE* file_;
  std::filesystem::path path_;
  RequestLogLimits limits_;
  uint64_t size_;
  uint64_t nextTry_ = 0;  // after a failed rotation: the size to try again at
};

// Lines wait here for the writer thread.
class RequestLog::Writer {
 public:
  Writer(std::unique_ptr<Files> files, std::chrono::milliseconds every)
      : files_(std::move(files)), every_(every), thread_([this] { run(); }) {}
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void add(std::string_view line) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      wake = lines_.size() == 1 || lines_.size() == kMany;
    }
    if (wake) wake_.notify_one();
  }

  // Writes the lines waiting now, before this returns.
  void flush() { writeWaiting(); }

 private:
  static constexpr size_t kMany = 512;

  void run() {
    for (;;) {
      {
        // Asleep while there is nothing to write; then the lines of a
        // moment together.
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !lines_.empty(); });
        wake_.wait_for(lock, every_, [this] { return stop_ || lines_.size() >= kMany; });
      }
      if (writeWaiting()) return;
    }
  }

  // Takes the lines waiting and writes them as one step, whichever thread
  // asks: lines reach the files in the order added, and a flush returns only
  // once the lines the writer thread took before it are written too. True
  // when the writer is to stop.
  bool writeWaiting() {
    std::lock_guard files(filesMutex_);
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      writing_.swap(lines_);
      stopping = stop_;
    }
    for (const auto& line : writing_) files_->append(line);
    if (!writing_.empty()) files_->flush();
    writing_.clear();
    return stopping;
  }

  std::unique_ptr<Files> files_;
  std::mutex filesMutex_;             // held while lines are taken and written
  std::vector<std::string> writing_;  // the lines being written, under filesMutex_
  const std::chrono::milliseconds every_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> lines_;
  bool stop_ = false;
  std::thread thread_;
};

Result<RequestLog> RequestLog::open(const std::filesystem::path& path, RequestLogLimits limits) {
  std::FILE* file = openForAppending(path);
  if (!file) return fail("open " + textOf(path) + ": " + std::strerror(errno));
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(path, ec);
  auto files = std::make_unique<Files>(file, path, limits, ec ? 0 : size);
  return RequestLog(std::make_unique<Writer>(std::move(files), limits.flushEvery));
}

RequestLog::RequestLog(std::unique_ptr<Writer> writer) : writer_(std::move(writer)) {}
RequestLog::RequestLog(RequestLog&& other) noexcept = default;
RequestLog::~RequestLog() = default;

void RequestLog::append(std::string_view text) {
  writer_->add(text);
}

void RequestLog::flush() {
  writer_->flush();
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
  append(line(localClockText("%Y/%m/%d - %H:%M:%S"), res.status, elapsedMicroseconds,
              req.remote_addr, req.method, req.path));
}

}  // namespace tf::http
