/*
 * Turns a caller's relative path into a resolved one below the root, or an error that quotes the
 * path as given. Both forReading() and forWriting() go through resolve(), which first judges the
 * text and its elements and then the place the file system says it leads to. The constructor
 * resolves the root and the protected files the same way, so that later comparisons are between
 * like forms.
 */
#include "util/station_folder.h"

#include <algorithm>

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
  // Compares whole path elements, not characters: /srv/app2 is not inside /srv/app, though the
  // text begins alike.
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

}  // namespace

StationFolder::StationFolder(fs::path root, std::vector<fs::path> protectedFiles) {
  std::error_code ec;
  // Unlike canonical(), this accepts a path whose last elements do not exist yet.
  root_ = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) root_ = fs::absolute(root).lexically_normal();
  for (auto& file : protectedFiles) {
    auto canonical = fs::weakly_canonical(fs::absolute(file, ec), ec);
    protected_.push_back(ec ? fs::absolute(file).lexically_normal() : canonical);
  }
}

StationFolder StationFolder::current() {
  return StationFolder(fs::current_path());
}

Result<fs::path> StationFolder::resolve(std::string_view given) const {
  if (given.empty()) return fail("no file path given");
  if (given.find('\0') != std::string_view::npos) return fail("the file path holds a NUL byte");
  std::string text(given);
  // Comes before the checks, so that "a\..\b" shows its ".." element on systems where a backslash
  // is an ordinary character.
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path relative = pathOf(text);
  // POSIX sees "C:/x" as a relative path, hence the separate test for a colon in second place.
  if (relative.has_root_path() || (text.size() > 1 && text[1] == ':'))
    return fail("the file path " + quoted(given) + " is not relative to the station folder");
  for (const auto& part : relative)
    if (part == "..")
      return fail("the file path " + quoted(given) + " leads out of the station folder");
  // Links on the way, the last element included, are followed: where they
  // end up must still be inside.
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(root_ / relative, ec);
  if (ec) return fail(ec.message() + ": " + quoted(given));
  // A path such as "." ends at the root itself, which is a folder and no file to name.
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
    if (*path == file)
      return fail("the file " + quoted(given) +
                  " belongs to the station's program and cannot be written");
  return path;
}

}  // namespace tf
