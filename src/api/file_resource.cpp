#include "api/file_resource.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "api/midware.h"
#include "http/upload.h"
#include "model/file_resource.h"
#include "model/model.h"
#include "model/record_from_json.h"
#include "model/record_json.h"
#include "platform/memory.h"
#include "util/codec.h"
#include "util/console.h"
#include "util/files.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf::api {

namespace fs = std::filesystem;

namespace {

void replyDone(http::Context& ctx, const Result<void>& done) {
  ctx.reply(200, done ? http::Envelope::ok() : http::Envelope::failure(done.error().message));
}

// The data of a data address ("data:image/png;base64,...."): the text after
// the first comma, up to a second one.
Result<std::string_view> dataOfAddress(std::string_view image) {
  // For "data:image/png;base64,QUJD,x" the result is "QUJD". Without a second comma the inner find
  // gives npos, and substr then takes the whole rest. The result is a view into the given text, so
  // the caller must keep that text alive.
  auto comma = image.find(',');
  if (comma == std::string_view::npos)
    return fail("the image is not a data address (no comma before the base64 data)");
  std::string_view data = image.substr(comma + 1);
  return data.substr(0, data.find(','));
}

// Reads the "image" text of an upload body ({"image": text}, the key matched
// without regard to case) as the JSON reader passes over it, keeping nothing
// else: a body of deeply nested lists costs no more than its reading.
class ImageOfBody {
 public:
  using json = nlohmann::json;

  const std::optional<Error>& failure() const { return failure_; }
  std::string take() { return std::move(image_); }

  bool null() { return value(json(nullptr)); }
  bool boolean(bool v) { return value(json(v)); }
  bool number_integer(json::number_integer_t v) { return value(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return value(json(v)); }
  bool binary(json::binary_t&) { return value(json()); }
  bool string(json::string_t& text) {
    if (depth_ == 1 && atImage_ && !found_) {
      found_ = true;
      image_ = std::move(text);
      return true;
    }
    return value(json(""));
  }
  bool start_object(std::size_t) {
    if (depth_ == 0) return ++depth_ > 0;
    return container(json::object());
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return stop(detail::wrongType(json::array(), kWhat, "", "object"));
    return container(json::array());
  }
  bool end_object() { return --depth_ >= 0; }
  bool end_array() { return --depth_ >= 0; }
  bool key(json::string_t& key) {
    if (depth_ == 1) atImage_ = equalsIgnoreCaseAscii(key, "image");
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return stop(Error{e.what()});
  }

 private:
  static constexpr std::string_view kWhat = "image upload";

  bool stop(Error error) {
    failure_ = std::move(error);
    return false;
  }
  bool container(const json& sample) {
    if (depth_ == 1 && atImage_ && !found_)
      return stop(detail::wrongType(sample, kWhat, "image", "string"));
    ++depth_;
    return true;
  }
  bool value(const json& v) {
    if (depth_ == 0) return stop(detail::wrongType(v, kWhat, "", "object"));
    if (depth_ == 1 && atImage_ && !found_) {
      found_ = true;
      if (!v.is_null()) return stop(detail::wrongType(v, kWhat, "image", "string"));
    }
    return true;
  }

  int depth_ = 0;
  bool atImage_ = false;
  bool found_ = false;
  std::string image_;
  std::optional<Error> failure_;
};

Result<std::string> imageOfBody(std::string_view body) {
  if (trim(body).empty()) return fail("EOF");
  ImageOfBody sax;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(body, &sax);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!parsed) return std::unexpected(sax.failure().value_or(Error{"malformed JSON"}));
  return sax.take();
}

// Where an event file of the station folder lies: "./" name ".zdb"; none
// for a name that would lead elsewhere (a folder step, or what the station
// folder's rule refuses: a stream, a device, a link that leads out).
std::optional<std::string> eventFilePath(const StationFolder& folder, std::string_view name) {
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      name.find("..") != std::string_view::npos)
    return std::nullopt;
  std::string path = "./" + std::string(name) + ".zdb";
  if (!folder.forReading(path)) return std::nullopt;
  return path;
}

// The operation of the file-resource route for the request's method.
Result<FileResourceOperation> operationOf(std::string_view method) {
  if (method == "GET") return FileResourceOperation::kSelect;
  if (method == "POST") return FileResourceOperation::kStore;
  if (method == "PUT") return FileResourceOperation::kChange;
  if (method == "DELETE") return FileResourceOperation::kDelete;
  return fail("Settings error");
}

}  // namespace

void FileResource_crud(http::Context& ctx, const StationFolder& folder) {
  auto operation = operationOf(ctx.method());
  if (!operation) return ctx.reply(200, http::Envelope::failure(operation.error().message));
  FileResourceQuery query{
      ctx.query("ID"),          ctx.query("Name"),     ctx.query("Category"),
      ctx.query("Description"), ctx.query("FilePath"), ctx.query("FileName"),
      ctx.query("Field"),       ctx.query("Value"),    ctx.query("readOutFile", "False")};
  auto files = tf::FileResource_crud(M, *operation, query, folder);
  if (!files) return ctx.reply(200, http::Envelope::failure(files.error().message));
  std::string list = *files ? recordListJson(**files, true) : "null";
  ctx.reply(200, http::Envelope::ok().setJson("FileResources", std::move(list)));
}

namespace {
// Where an upload may write: inside the station folder, never onto its
// programs or onto the open event file.
Result<fs::path> writableTarget(const StationFolder& folder, const std::string& target) {
  auto destination = TF_TRY(folder.forWriting(target));
  if (isPartOfOpenEventFile(M, destination))
    return fail("the file \"" + target + "\" is the open event file and cannot be written");
  return destination;
}
}  // namespace

void FileResource_upload(http::Context& ctx, const StationFolder& folder) {
  const http::UploadedFiles* uploads = ctx.uploads();
  if (!uploads || !uploads->multipart())
    return ctx.reply(200,
                     http::Envelope::failure("request Content-Type isn't multipart/form-data"));
  if (!uploads->failure().empty())
    return ctx.reply(200, http::Envelope::failure(uploads->failure()));
  const http::UploadedFile* file = uploads->find("File");
  if (!file) return ctx.reply(200, http::Envelope::failure("http: no such file"));
  std::string target = ctx.query("TargetPath");
  if (target.empty()) {
    // The sender's own name, its last path element only.
    std::string name = file->filename;
    std::replace(name.begin(), name.end(), '\\', '/');
    target = textOf(pathOf(name).filename());
  }
  auto destination = writableTarget(folder, target);
  if (!destination) return ctx.reply(200, http::Envelope::failure(destination.error().message));
  replyDone(ctx, moveFileInto(file->path, *destination,
                              fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write |
                                  fs::perms::others_read | fs::perms::others_write));
}

void FileResource_uploadBase(http::Context& ctx, const StationFolder& folder) {
  std::string target = ctx.query("TargetPath");
  console::line(ctx.query("Bib"));
  // Reading the body touches nothing of the station: the other requests go
  // on meanwhile.
  Result<std::string> image, bytes;
  ctx.outsideRequestLock([&] {
    image = imageOfBody(ctx.body());
    if (!image) return;
    auto data = dataOfAddress(*image);
    bytes = data ? base64Decode(*data) : std::unexpected(data.error());
  });
  if (!image) return ctx.reply(400, http::Envelope::failure(image.error().message));
  if (!bytes) return ctx.reply(200, http::Envelope::failure(bytes.error().message));
  auto destination = writableTarget(folder, target);
  if (!destination) return ctx.reply(200, http::Envelope::failure(destination.error().message));
  replyDone(ctx, replaceFile(*destination, *bytes,
                             fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read));
}

void FileResource_all(http::Context& ctx) {
  if (!M.DB) return ctx.reply(500, http::Envelope::failure(kDatabaseNotConnected));
  auto files = tf::FileResource_all(M);
  if (!files) return ctx.reply(200, http::Envelope::failure(files.error().message));
  ctx.reply(200, http::Envelope::ok().setJson("FileResource", recordListJson(*files, false)));
}

void FileResource_downloadZdb(http::Context& ctx, const StationFolder& folder) {
  const std::string name = ctx.query("fileName");
  const std::string returnType = toUpperAscii(ctx.query("returnType", "file"));
  auto path = eventFilePath(folder, name);
  if (!path) return ctx.replyText(404, "404 page not found");
  if (returnType == "URL") return ctx.reply(200, http::Envelope::ok().set("Url", *path));
  if (returnType != "FILE") return ctx.replyEmpty(200);
  // A link planted in the station folder sends nothing from outside it.
  if (!folder.forReading(*path)) return ctx.replyText(404, "404 page not found");
  if (!isOpenEventFile(M, *path)) return ctx.replyFile(*path, http::attachmentDisposition(name));
  // The open file is sent as a copy of its latest committed state, log
  // included. The copy reads through connections of its own, so it runs
  // without the request lock: a backup being copied at the same time holds
  // up neither it nor the other desks. It goes on after the handler, on a
  // thread of its own, and its pages are sent as they are copied.
  Result<std::unique_ptr<db::Snapshot>> copy;
  // In large pages: a copy of 100 MB costs some fifty page faults.
  ctx.outsideRequestLock([&] { copy = committedEventFile(*path, platform::largePageMemory()); });
  if (!copy) return ctx.reply(500, http::Envelope::failure(copy.error().message));
  // Let go once sent, or once the client is gone.
  std::shared_ptr<db::Snapshot> held = std::move(*copy);
  const size_t size = held->size();
  ctx.replyFileStream(
      size, [held = std::move(held)](size_t offset) { return held->bytesFrom(offset); }, *path,
      http::attachmentDisposition(name));
}

}  // namespace tf::api
