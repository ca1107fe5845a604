// Context: what a layer or handler sees of one API request, and the ways it
// answers. A request gets exactly one answer: the first reply stands and a
// later one is ignored, so a layer that answered and let the request go on
// cannot append a second object to the body.
//
// The server's request and response stay opaque here: handlers read the
// request through the accessors below, so only the HTTP layer compiles
// against the server library.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http/envelope.h"
#include "http/httplib_fwd.h"
#include "http/query.h"
#include "util/error.h"
#include "util/text_chunks.h"

namespace tf::http {

class UploadedFiles;

inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextContentType = "text/plain; charset=utf-8";

// The Content-Disposition of a download named `name`: the plain form, and
// the UTF-8 form that browsers read for names beyond ASCII.
std::string attachmentDisposition(std::string_view name);

class Context {
 public:
  Context(const httplib::Request& req, httplib::Response& res);

  const httplib::Request& request() const { return req_; }
  httplib::Response& response() { return res_; }
  std::string_view method() const;
  std::string_view body() const;
  // The client's address as the connection gave it.
  std::string_view remoteAddress() const;

  // The first value of a query parameter; `fallback` when the name is absent.
  // A name present with an empty value gives the empty text.
  std::string query(std::string_view name, std::string_view fallback = {}) const;
  bool hasQuery(std::string_view name) const;

  void reply(int status, const Envelope& envelope) { replyJson(status, envelope.json()); }
  void replyJson(int status, std::string json);
  // A long answer (a whole-table list): sent piece by piece once the
  // handler is done, each piece released as soon as it is written.
  void replyJson(int status, TextChunks json);
  // A long answer sent while it is still being made, after the handler
  // returned (and let the request lock go). `next` is called again and
  // again: it writes the next stretch of the text through the function it
  // is given (which tells false once the client is gone) and tells whether
  // more follows. A failure ends the answer where it is: the client sees it
  // cut short. The answer is not compressed and carries no length, so the
  // connection closes after it.
  using WriteText = std::function<bool(std::string_view)>;
  using TextSource = std::function<Result<bool>(const WriteText& write)>;
  void replyJsonStream(int status, TextSource next);
  void replyText(int status, std::string text, std::string_view contentType = kTextContentType);
  // Status with an empty body.
  void replyEmpty(int status);
  // Sends a file (its UTF-8 path) as the body, content type from the
  // extension; a missing file answers 404 "404 page not found".
  void replyFile(const std::string& path, std::string_view contentDisposition = {});
  // Sends `bytes` as the file at `path` would be sent: a copy of it.
  void replyFileBytes(std::string bytes, const std::string& path,
                      std::string_view contentDisposition = {});
  // A file of `size` bytes sent while it is still being made, as the file
  // at `path` would be sent: `next(offset)` waits until the bytes at
  // `offset` are ready and gives those that are (what it refers to stays
  // until `next` is let go, after the answer). A failure cuts the answer
  // short of its declared length, so that the client sees the download
  // fail, and says why in the log.
  using FileBytes = std::function<Result<std::string_view>(size_t offset)>;
  void replyFileStream(size_t size, FileBytes next, const std::string& path,
                       std::string_view contentDisposition = {});

  bool answered() const { return answered_; }

  // The streamed files of an upload route; null on other routes.
  const UploadedFiles* uploads() const { return uploads_; }
  void setUploads(const UploadedFiles* uploads) { uploads_ = uploads; }

  // Runs `work` with the request lock let go, and takes the lock again
  // after it: for long work that touches neither M nor the event database's
  // connection (a copy made through connections of its own), so that other
  // requests and the polling tick go on meanwhile. Without a lock (a request
  // run outside the router) it just runs `work`.
  void outsideRequestLock(const std::function<void()>& work);
  // From inside work run by outsideRequestLock: runs `step` with the
  // request lock held, and lets it go again after it.
  void withinRequestLock(const std::function<void()>& step);
  // The router's hold on the request lock, for outsideRequestLock.
  void setRequestLock(std::unique_lock<std::mutex>* lock) { requestLock_ = lock; }

 private:
  bool claim();
  void setBody(std::string body, std::string_view contentType);

  const httplib::Request& req_;
  httplib::Response& res_;
  QueryPairs query_;
  bool answered_ = false;
  const UploadedFiles* uploads_ = nullptr;
  std::unique_lock<std::mutex>* requestLock_ = nullptr;
};

}  // namespace tf::http
