// Whole-file reads and writes whose failures are error values with the
// system's text and the path.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tf {

Result<std::string> readWholeFile(const std::filesystem::path& path);

// Writes the bytes to a new file beside `path` and then puts it in the
// place of `path` (created or replaced), so a failure never leaves a
// half-written file behind. The file gets the permissions of a new file,
// narrowed to `permissions`.
Result<void> replaceFile(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms permissions);

// Moves the finished file `from` into the place of `to`; across file systems
// by copying. Its permissions are narrowed to `permissions`.
Result<void> moveFileInto(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::filesystem::perms permissions);

// A name for a new file in `folder` that nothing uses yet, starting with
// `prefix`.
std::filesystem::path temporaryName(const std::filesystem::path& folder, std::string_view prefix);

// Removes the files in `folder` (not below it) whose names start with one of
// the prefixes or end with one of the suffixes: what an unfinished write of
// an earlier run left. Gives how many went.
size_t removeLeftovers(const std::filesystem::path& folder,
                       std::initializer_list<std::string_view> prefixes,
                       std::initializer_list<std::string_view> suffixes = {});

}  // namespace tf
