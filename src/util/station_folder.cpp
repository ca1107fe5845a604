#include "util/station_folder.h"

#include <algorithm>

#include "platform/resolved_path.h"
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

// Whether `path` is `root` or lies below it; both resolved.
bool inside(const fs::path& path, const fs::path& root) {
  // Compares whole path elements, not characters: /srv/app2 is not inside /srv/app, though the
  // text begins alike.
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

// Where a path of this PC leads; lexically normal when the system cannot
// tell (a folder that cannot be opened).
fs::path resolvedOf(const fs::path& file) {
  std::error_code ec;
  fs::path normal = fs::absolute(file, ec).lexically_normal();
  if (ec) normal = file.lexically_normal();
  auto resolved = platform::resolvedPath(normal, ec);
  return ec ? normal : resolved;
}

bool isDeviceName(std::string_view part) {
  std::string base = toLowerAscii(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"})
    if (base == device) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

bool isFullPath(std::string_view slashed) {
  return pathOf(slashed).has_root_path() || (slashed.size() > 1 && slashed[1] == ':');
}

// unsafePathPart, with short names allowed or not: in a full path the
// system resolves them, and the protected files are compared resolved.
std::optional<std::string> unsafePart(std::string_view part, bool shortNamesAllowed) {
  if (part == "..") return "leads out of the station folder";
  if (part.empty() || part == ".") return std::nullopt;
  if (part.find(':') != std::string_view::npos) return "names a drive or a data stream";
  if (part.back() == '.' || part.back() == ' ')
    return "ends in a dot or a blank, which Windows drops";
  for (size_t i = 0; i + 1 < part.size() && !shortNamesAllowed; ++i)
    if (part[i] == '~' && part[i + 1] >= '0' && part[i + 1] <= '9')
      return "looks like a Windows short name";
  for (unsigned char c : part)
    if (c < 0x20 ||
        std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
      return "holds a character Windows does not allow in names";
  if (isDeviceName(part)) return "names a Windows device";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unsafePathPart(std::string_view part) {
  return unsafePart(part, false);
}

StationFolder::StationFolder(fs::path root, std::vector<fs::path> protectedFiles,
                             std::vector<fs::path> protectedFolders) {
  root_ = resolvedOf(root);
  for (auto& file : protectedFiles) protected_.push_back(resolvedOf(file));
  for (auto& folder : protectedFolders) protectedFolders_.push_back(resolvedOf(folder));
}

Result<fs::path> StationFolder::resolve(std::string_view given, bool rootAllowed) const {
  if (given.empty() && !rootAllowed) return fail("no file path given");
  if (given.find('\0') != std::string_view::npos) return fail("the file path holds a NUL byte");
  std::string text(given);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (isFullPath(text))
    return fail("the file path " + quoted(given) + " is not relative to the station folder");
  for (auto part : split(text, '/'))
    if (auto why = unsafePathPart(part)) return fail("the file path " + quoted(given) + " " + *why);
  // Links on the way, the last element included, are followed by the system
  // (junctions too): where they end up must still be inside.
  std::error_code ec;
  fs::path resolved = platform::resolvedPath((root_ / pathOf(text)).lexically_normal(), ec);
  if (ec) return fail(ec.message() + ": " + quoted(given));
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  if (!inside(resolved, root_) || (resolved == root_ && !rootAllowed))
    return fail("the file path " + quoted(given) + " leads out of the station folder");
  return resolved;
}

Result<fs::path> StationFolder::writable(fs::path path, std::string_view given) const {
  for (const auto& file : protected_)
    if (equalsIgnoreCaseAscii(textOf(path), textOf(file)))
      return fail("the file " + quoted(given) +
                  " belongs to the station's program and cannot be written");
  for (const auto& folder : protectedFolders_)
    if (insideIgnoringCase(path, folder))
      return fail("the file " + quoted(given) +
                  " lies in a folder of the station's programs and cannot be written");
  return path;
}

Result<fs::path> StationFolder::forReading(std::string_view given) const {
  return resolve(given, false);
}

Result<fs::path> StationFolder::forWriting(std::string_view given) const {
  auto path = TF_TRY(resolve(given, false));
  return writable(std::move(path), given);
}

Result<fs::path> StationFolder::forServing(std::string_view requestPath) const {
  if (requestPath.find('\\') != std::string_view::npos)
    return fail("the path " + quoted(requestPath) + " holds a \"\\\"");
  while (!requestPath.empty() && requestPath.front() == '/') requestPath.remove_prefix(1);
  return resolve(requestPath, true);
}

Result<fs::path> StationFolder::forOperatorFile(std::string_view given, Access access) const {
  std::string text(given);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (given.empty() || !isFullPath(text) || given.find('\0') != std::string_view::npos) {
    auto path = TF_TRY(resolve(given, false));
    return access == Access::kWrite ? writable(std::move(path), given) : path;
  }
  // A drive ("C:") or a server and share ("//pc/share") starts a full path;
  // the parts after it must be plain.
  fs::path full = pathOf(text).lexically_normal();
  for (const auto& part : full.relative_path())
    if (auto why = unsafePart(textOf(part), true))
      return fail("the file path " + quoted(given) + " " + *why);
  std::error_code ec;
  fs::path resolved = platform::resolvedPath(full, ec);
  if (ec) return fail(ec.message() + ": " + quoted(given));
  return access == Access::kWrite ? writable(std::move(resolved), given) : resolved;
}

}  // namespace tf
