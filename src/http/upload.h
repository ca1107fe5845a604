// Files of a multipart request, streamed to temporary files while the body
// arrives (before the request lock is taken), so a large upload is never
// held in memory and a slow sender does not hold up other requests. The
// temporary files are removed when the request ends unless a handler moved
// them away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "http/httplib_fwd.h"

namespace tf::http {

struct UploadedFile {
  std::string field;     // the form field's name
  std::string filename;  // as the sender named it
  std::filesystem::path path;
};

class UploadedFiles {
 public:
  // Temporary files go into `spoolFolder`.
  explicit UploadedFiles(std::filesystem::path spoolFolder) : folder_(std::move(spoolFolder)) {}
  ~UploadedFiles();
  UploadedFiles(const UploadedFiles&) = delete;
  UploadedFiles& operator=(const UploadedFiles&) = delete;

  // Reads the body through the server's reader: the file parts of a
  // multipart body into temporary files, at most `limit` bytes and
  // kMaxParts parts in all; any other body is read and dropped. A part that
  // could not be kept is done too, with failure() telling why.
  static constexpr size_t kMaxParts = 16;
  enum class Received { kDone, kTooLarge, kTooManyParts, kUnreadable };
  Received receive(const httplib::Request& req, const httplib::ContentReader& reader, size_t limit);

  bool multipart() const { return multipart_; }
  // Why a part could not be kept (disk full, folder not writable); empty
  // when all went well.
  const std::string& failure() const { return failure_; }
  // The first file part of the field, or null.
  const UploadedFile* find(std::string_view field) const;

 private:
  std::filesystem::path folder_;
  std::vector<UploadedFile> files_;
  bool multipart_ = false;
  std::string failure_;
};

}  // namespace tf::http
