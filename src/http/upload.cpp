#include "http/upload.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "util/files.h"
#include "util/utf8_path.h"

namespace tf::http {

UploadedFiles::~UploadedFiles() {
  std::error_code ignored;
  // This overload reports errors through the code instead of throwing, which a destructor must not
  // do.
  for (const auto& file : files_) std::filesystem::remove(file.path, ignored);
}

UploadedFiles::Received UploadedFiles::receive(const httplib::Request& req,
                                               const httplib::ContentReader& reader, size_t limit) {
  size_t total = 0;
  size_t parts = 0;
  bool tooLarge = false;
  bool tooMany = false;
  auto take = [&](size_t bytes) {
    total += bytes;
    tooLarge = total > limit;
    return !tooLarge;
  };
  auto outcome = [&](bool read) {
    if (tooLarge) return Received::kTooLarge;
    if (tooMany) return Received::kTooManyParts;
    if (!read && failure_.empty()) return Received::kUnreadable;
    return Received::kDone;
  };
  multipart_ = req.is_multipart_form_data();
  if (!multipart_) return outcome(reader([&](const char*, size_t size) { return take(size); }));
  std::ofstream out;
  bool keeping = false;
  auto finishPart = [&] {
    if (!keeping) return;
    keeping = false;
    out.close();
    if (!out && failure_.empty())
      failure_ = "write " + textOf(files_.back().path) + ": " + std::strerror(errno);
  };
  bool read = reader(
      [&](const httplib::MultipartFormData& part) {
        finishPart();
        if (++parts > kMaxParts) return !(tooMany = true);
        if (part.filename.empty()) return true;  // a plain form field: not kept
        files_.push_back({part.name, part.filename, temporaryName(folder_, ".upload-")});
        out.open(files_.back().path, std::ios::binary | std::ios::trunc);
        if (!out) {
          failure_ = "open " + textOf(files_.back().path) + ": " + std::strerror(errno);
          return false;
        }
        keeping = true;
        return true;
      },
      [&](const char* data, size_t size) {
        if (!take(size)) return false;
        if (!keeping) return true;
        out.write(data, static_cast<std::streamsize>(size));
        if (!out) {
          failure_ = "write " + textOf(files_.back().path) + ": " + std::strerror(errno);
          return false;
        }
        return true;
      });
  finishPart();
  return outcome(read);
}

const UploadedFile* UploadedFiles::find(std::string_view field) const {
  for (const auto& file : files_)
    if (file.field == field) return &file;
  return nullptr;
}

}  // namespace tf::http
