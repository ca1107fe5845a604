#include "app/static_files.h"

#include <httplib.h>

#include <memory>

#include "util/files.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// Whether the Accept-Encoding header lists the coding (without q=0).
bool accepts(const httplib::Request& req, std::string_view coding) {
  const std::string header = req.get_header_value("Accept-Encoding");
  for (auto item : split(header, ',')) {
    auto parts = split(item, ';');
    if (parts.empty() || !equalsIgnoreCaseAscii(trim(parts[0]), coding)) continue;
    for (size_t i = 1; i < parts.size(); ++i) {
      auto q = trim(parts[i]);
      if (q == "q=0" || q == "q=0.0" || q == "q=0.00" || q == "q=0.000") return false;
    }
    return true;
  }
  return false;
}

}  // namespace

std::string_view contentTypeOfFile(const fs::path& file) {
  const std::string ext = toLowerAscii(textOf(file.extension()));
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  for (const auto& t : kTypes)
    if (ext == t.ext) return t.type;
  return "application/octet-stream";
}

bool isHashedName(std::string_view name) {
  // The build's names: NAME-HASH.EXT, HASH eight characters of the URL-safe
  // base64 alphabet, "-" and "_" included ("client-CMRK1q-d.css").
  constexpr size_t kHash = 8;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  auto stem = name.substr(0, dot);
  if (stem.size() <= kHash || stem[stem.size() - kHash - 1] != '-') return false;
  auto hash = stem.substr(stem.size() - kHash);
  bool digit = false;
  for (char c : hash) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool number = c >= '0' && c <= '9';
    if (!letter && !number && c != '_' && c != '-') return false;
    digit = digit || number;
  }
  // A word such as "-features" is no hash: hashes mix in digits or capitals.
  return digit || hash != toLowerAscii(hash);
}

bool serveStaticFile(const StationFolder& folder, std::string_view requestPath,
                     const fs::path& found, const httplib::Request& req, httplib::Response& res) {
  std::string relative(requestPath);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  fs::path file = found;
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    if (!relative.empty() && relative.back() != '/') relative.push_back('/');
    relative += "index.html";
    auto index = folder.forServing(relative);
    if (!index) return false;
    file = *index;
  }
  if (!fs::is_regular_file(file, ec)) return false;

  fs::path chosen = file;
  std::string coding;
  for (const auto& [name, suffix] : {std::pair<const char*, const char*>{"br", ".br"},
                                     std::pair<const char*, const char*>{"gzip", ".gz"}}) {
    if (!accepts(req, name)) continue;
    auto packed = folder.forServing(relative + suffix);
    if (packed && fs::is_regular_file(*packed, ec)) {
      chosen = *packed;
      coding = name;
      break;
    }
  }
  auto bytes = readWholeFile(chosen);
  if (!bytes) return false;
  const std::string name = textOf(file.filename());
  res.status = 200;
  // Only the build's own folder holds hashed names; elsewhere (ticket
  // images named by bib, build information) a name says nothing.
  const bool built = relative.rfind("app/", 0) == 0;
  res.set_header("Cache-Control",
                 built && isHashedName(name) ? "public, max-age=31536000, immutable" : "no-cache");
  res.set_header("Vary", "Accept-Encoding");
  if (!coding.empty()) res.set_header("Content-Encoding", coding);
  // Sent through a provider with its length, which the server passes on as
  // it is: no compression per request.
  auto body = std::make_shared<std::string>(std::move(*bytes));
  const size_t size = body->size();
  res.set_content_provider(size, std::string(contentTypeOfFile(file)),
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
  return true;
}

}  // namespace tf
