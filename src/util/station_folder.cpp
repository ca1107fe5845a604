#include "util/station_folder.h"

#include <algorithm>

#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text).push_back('"');
  return out;
}

// Whether `path` is `root` or lies below it; both lexically normal.
bool inside(const fs::path& path, const fs::path& root) {
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

// The same, comparing names as Windows does: ASCII letter case aside.
bool insideIgnoringCase(const fs::path& path, const fs::path& root) {
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end(),
                                         [](const fs::path& a, const fs::path& b) {
                                           return equalsIgnoreCaseAscii(textOf(a), textOf(b));
                                         });
  return rootEnd == root.end();
}

fs::path canonicalOf(const fs::path& file) {
  std::error_code ec;
  auto canonical = fs::weakly_canonical(fs::absolute(file, ec), ec);
  return ec ? fs::absolute(file).lexically_normal() : canonical;
}

bool isDeviceName(std::string_view part) {
  std::string base = toLowerAscii(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"})
    if (base == device) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

std::optional<std::string> unsafePathPart(std::string_view part) {
  if (part == "..") return "leads out of the station folder";
  if (part.empty() || part == ".") return std::nullopt;
  if (part.find(':') != std::string_view::npos) return "names a drive or a data stream";
  if (part.back() == '.' || part.back() == ' ')
    return "ends in a dot or a blank, which Windows drops";
  for (size_t i = 0; i + 1 < part.size(); ++i)
    if (part[i] == '~' && part[i + 1] >= '0' && part[i + 1] <= '9')
      return "looks like a Windows short name";
  for (unsigned char c : part)
    if (c < 0x20 ||
        std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return "holds a character Windows does not allow in names";
  if (isDeviceName(part)) return "names a Windows device";
  return std::nullopt;
}

StationFolder::StationFolder(fs::path root, std::vector<fs::path> protectedFiles,
                             std::vector<fs::path> protectedFolders) {
  root_ = canonicalOf(root);
  for (auto& file : protectedFiles) protected_.push_back(canonicalOf(file));
  for (auto& folder : protectedFolders) protectedFolders_.push_back(canonicalOf(folder));
}

StationFolder StationFolder::current() {
  return StationFolder(fs::current_path());
}

Result<fs::path> StationFolder::resolve(std::string_view given) const {
  if (given.empty()) return fail("no file path given");
  if (given.find('\0') != std::string_view::npos) return fail("the file path holds a NUL byte");
  std::string text(given);
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path relative = pathOf(text);
  if (relative.has_root_path() || (text.size() > 1 && text[1] == ':'))
    return fail("the file path " + quoted(given) + " is not relative to the station folder");
  for (auto part : split(text, '/'))
    if (auto why = unsafePathPart(part)) return fail("the file path " + quoted(given) + " " + *why);
  // Links on the way, the last element included, are followed: where they
  // end up must still be inside.
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(root_ / relative, ec);
  if (ec) return fail(ec.message() + ": " + quoted(given));
  if (!inside(resolved, root_) || resolved == root_)
    return fail("the file path " + quoted(given) + " leads out of the station folder");
  return resolved;
}

Result<fs::path> StationFolder::forReading(std::string_view given) const {
  return resolve(given);
}

Result<fs::path> StationFolder::forWriting(std::string_view given) const {
  auto path = resolve(given);
  if (!path) return path;
  for (const auto& file : protected_)
    if (equalsIgnoreCaseAscii(textOf(*path), textOf(file)))
      return fail("the file " + quoted(given) +
                  " belongs to the station's program and cannot be written");
  for (const auto& folder : protectedFolders_)
    if (insideIgnoringCase(*path, folder))
      return fail("the file " + quoted(given) +
                  " lies in a folder of the station's programs and cannot be written");
  return path;
}

}  // namespace tf
