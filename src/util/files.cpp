#include "util/files.h"
#include "util/utf8_path.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace tf {

namespace fs = std::filesystem;

namespace {

Error systemError(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return Error{std::string(what) + " " + textOf(path) + ": " + ec.message()};
}

// Narrows a new file's permissions (the process's default for new files)
// to at most `permissions`.
void narrow(const fs::path& path, fs::perms permissions, std::error_code& ec) {
  // The intersection never adds a right: 0644 limited to 0600 gives 0600, and 0600 limited to 0644
  // stays 0600.
  auto current = fs::status(path, ec).permissions();
  if (!ec) fs::permissions(path, current & permissions, ec);
}

}  // namespace

Result<std::string> readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("open " + textOf(path) + ": " + std::strerror(errno));
  // Read in one go at the size the file has, then whatever it grew by.
  std::error_code ec;
  std::string bytes(fs::file_size(path, ec), '\0');
  if (ec) bytes.clear();
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Drops the unread tail if the file shrank after it was measured.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("read " + textOf(path) + ": " + std::strerror(errno));
  return bytes;
}

// Only picks a name and creates nothing. The counter is shared by all threads, so two calls in one
// process get different names; the random part separates processes. If the existence check itself
// fails, the name is returned and opening it reports the trouble.
fs::path temporaryName(const fs::path& folder, std::string_view prefix) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::error_code ec;
  for (;;) {
    std::string name(prefix);
    name.append(std::to_string(random() % 1000000000))
        .append("-")
        .append(std::to_string(++counter));
    fs::path candidate = folder / pathOf(name);
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

size_t removeLeftovers(const fs::path& folder, std::initializer_list<std::string_view> prefixes,
                       std::initializer_list<std::string_view> suffixes) {
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;
    const std::string name = textOf(it->path().filename());
    bool left = false;
    for (auto prefix : prefixes) left = left || name.starts_with(prefix);
    for (auto suffix : suffixes) left = left || name.ends_with(suffix);
    std::error_code removeError;
    if (left && fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

Result<void> moveFileInto(const fs::path& from, const fs::path& to, fs::perms permissions) {
  std::error_code ec;
  // Before the rename, so the file never appears under its final name with wider permissions.
  narrow(from, permissions, ec);
  if (ec) return std::unexpected(systemError("write", to, ec));
  fs::rename(from, to, ec);
  // A rename cannot cross file systems. The copy goes beside the target first, so the last step is
  // again a rename and readers never meet a half-copied file.
  if (ec == std::errc::cross_device_link) {
    fs::path beside = temporaryName(to.parent_path(), ".tessaform-");
    fs::copy_file(from, beside, ec);
    if (!ec) fs::rename(beside, to, ec);
    if (ec) fs::remove(beside);
    if (!ec) fs::remove(from);
  }
  if (ec) return std::unexpected(systemError("write", to, ec));
  return {};
}

Result<void> replaceFile(const fs::path& path, std::string_view bytes, fs::perms permissions) {
  fs::path folder = path.parent_path();
  // A bare file name has no parent; the temporary file then goes into the current folder.
  if (folder.empty()) folder = ".";
  fs::path temporary = temporaryName(folder, ".tessaform-");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("open " + textOf(path) + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here; the check must come after it.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return fail("write " + textOf(path) + ": " + std::strerror(errno));
    }
  }
  auto moved = moveFileInto(temporary, path, permissions);
  if (!moved) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return moved;
}

}  // namespace tf
