#include "http/context.h"

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "http/connection_server.h"
#include "http/outbound.h"
#include "util/console.h"
#include "util/files.h"
#include "util/utf8_path.h"

namespace tf::http {

namespace {

// The extension is compared as written, so ".PNG" falls through to the general binary type.
std::string_view contentTypeOf(const std::string& path) {
  auto ext = textOf(pathOf(path).extension());
  if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".html") return "text/html; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

Context::Context(const httplib::Request& req, httplib::Response& res)
    : req_(req), res_(res), query_(parseQuery(req.target)) {}

std::string_view Context::method() const {
  return req_.method;
}
std::string_view Context::body() const {
  return req_.body;
}
std::string_view Context::remoteAddress() const {
  return req_.remote_addr;
}

std::string Context::query(std::string_view name, std::string_view fallback) const {
  for (const auto& [key, value] : query_)
    if (key == name) return value;
  return std::string(fallback);
}

bool Context::hasQuery(std::string_view name) const {
  for (const auto& pair : query_)
    if (pair.first == name) return true;
  return false;
}

// The server's set_content copies its text; large answers are moved instead.
void Context::setBody(std::string body, std::string_view contentType) {
  res_.body = std::move(body);
  // set_header adds a line beside an existing one of the same name, so without the erase the
  // answer could carry two content types.
  res_.headers.erase("Content-Type");
  res_.set_header("Content-Type", std::string(contentType));
}

bool Context::claim() {
  if (answered_) return false;
  answered_ = true;
  return true;
}

void Context::replyJson(int status, std::string json) {
  if (!claim()) return;
  res_.status = status;
  setBody(std::move(json), kJsonContentType);
}

void Context::replyJson(int status, TextChunks json) {
  // An answer of at most one piece gains nothing from a provider and goes out as a plain string.
  if (json.pieceCount() <= 1) return replyJson(status, std::string(json.front()));
  if (!claim()) return;
  res_.status = status;
  res_.body.clear();
  res_.headers.erase("Content-Type");
  // The pieces not yet written, and where the first of them starts in the
  // answer. The server asks for the answer from an offset on, in order.
  struct Unsent {
    TextChunks pieces;
    size_t firstAt = 0;
  };
  // Taken before the move below, which may leave `json` empty.
  const size_t length = json.size();
  // Shared, because the provider is a copyable function: its copies must advance the same
  // position, and the pieces must outlive this call.
  auto unsent = std::make_shared<Unsent>(Unsent{std::move(json), 0});
  res_.set_content_provider(
      length, std::string(kJsonContentType),
      [unsent](size_t offset, size_t length, httplib::DataSink& sink) {
        auto& left = unsent->pieces;
        // Drops the pieces that lie wholly before the offset. With pieces of 100 and 50 bytes,
        // offset 60 sends the last 40 bytes of the first; offset 100 drops it, sets firstAt to 100
        // and sends the second from its start.
        while (left.pieceCount() > 0 && offset >= unsent->firstAt + left.front().size()) {
          unsent->firstAt += left.front().size();
          left.dropFront();
        }
        // Text before firstAt is already released and cannot be sent again, so such an offset ends
        // the answer.
        if (left.pieceCount() == 0 || offset < unsent->firstAt) return false;
        const std::string_view piece = left.front().substr(offset - unsent->firstAt);
        // May write less than was asked for; the server then calls again with a later offset.
        return sink.write(piece.data(), std::min(piece.size(), length));
      });
}

void Context::replyJsonStream(int status, TextSource next) {
  if (!claim()) return;
  res_.status = status;
  res_.body.clear();
  res_.headers.erase("Content-Type");
  // Without a length rather than in chunks: the server would compress
  // chunks for a client that accepts it (slowly, for a list of 100 MB) and
  // copies each chunk twice. The end of the connection ends the answer.
  res_.set_header("Connection", "close");
  // The header only informs the client. This call makes the connection's loop close the socket,
  // without which the client would wait for an end that never comes.
  closeConnectionAfterAnswer();
  res_.set_content_provider(std::string(kJsonContentType),
                            [next = std::move(next)](size_t, httplib::DataSink& sink) {
                              const auto more = next([&](std::string_view text) {
                                // Empty text counts as written, so it is not mistaken for a client
                                // that has gone.
                                return text.empty() || sink.write(text.data(), text.size());
                              });
                              if (!more) {
                                // The status and earlier text may be with the client already, so
                                // the failure can only be logged and the answer broken off.
                                logline::line("answer cut short: " + more.error().message);
                                return false;
                              }
                              if (!*more) sink.done();
                              return true;
                            });
}

void Context::replyText(int status, std::string text, std::string_view contentType) {
  if (!claim()) return;
  res_.status = status;
  setBody(std::move(text), contentType);
}

// State guarded by the request lock may have changed when this returns, so the caller must not
// rely on what it read before.
void Context::outsideRequestLock(const std::function<void()>& work) {
  // Unlocking a lock that is not held would throw, so the work runs directly.
  if (!requestLock_ || !requestLock_->owns_lock()) return work();
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    // A destructor takes the lock again even when `work` throws, so the caller still holds it
    // while the exception passes through.
    ~Relock() { lock.lock(); }
  } relock{*requestLock_};
  requestLock_->unlock();
  work();
}

void Context::withinRequestLock(const std::function<void()>& step) {
  if (!requestLock_ || requestLock_->owns_lock()) return step();
  struct Unlock {
    std::unique_lock<std::mutex>& lock;
    ~Unlock() { lock.unlock(); }
  };
  requestLock_->lock();
  Unlock unlock{*requestLock_};
  step();
}

std::string attachmentDisposition(std::string_view name) {
  std::string out = "attachment;filename=";
  out.append(name);
  out.append("; filename*=UTF-8''");
  out.append(percentEncode(name));
  return out;
}

void Context::replyEmpty(int status) {
  if (!claim()) return;
  res_.status = status;
}

void Context::replyFile(const std::string& path, std::string_view contentDisposition) {
  if (answered_) return;
  const std::filesystem::path file = pathOf(path);
  std::error_code ec;
  // With `ec` an error gives false instead of an exception, so a directory or an unreachable path
  // answers 404 too.
  if (!std::filesystem::is_regular_file(file, ec)) {
    replyText(404, "404 page not found");
    return;
  }
  auto bytes = readWholeFile(file);
  if (!bytes) {
    replyText(404, "404 page not found");
    return;
  }
  replyFileBytes(std::move(*bytes), path, contentDisposition);
}

void Context::replyFileBytes(std::string bytes, const std::string& path,
                             std::string_view contentDisposition) {
  // Checked before the header is set, or an ignored reply would still add its Content-Disposition
  // to the first answer.
  if (answered_) return;
  if (!contentDisposition.empty())
    res_.set_header("Content-Disposition", std::string(contentDisposition));
  replyText(200, std::move(bytes), contentTypeOf(path));
}

void Context::replyFileStream(size_t size, FileBytes next, const std::string& path,
                              std::string_view contentDisposition) {
  if (!claim()) return;
  res_.status = 200;
  res_.body.clear();
  res_.headers.erase("Content-Type");
  if (!contentDisposition.empty())
    res_.set_header("Content-Disposition", std::string(contentDisposition));
  res_.set_content_provider(
      size, std::string(contentTypeOf(path)),
      [next = std::move(next)](size_t offset, size_t length, httplib::DataSink& sink) {
        const Result<std::string_view> ready = next(offset);
        if (!ready || ready->empty()) {
          logline::line("answer cut short: " +
                        (ready ? std::string("the file ended early") : ready.error().message));
          return false;
        }
        return sink.write(ready->data(), std::min(ready->size(), length));
      });
}

}  // namespace tf::http
