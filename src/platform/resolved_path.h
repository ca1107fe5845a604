// Where a path leads once the file system has followed it: every link on the
// way (symbolic links; on Windows also junctions and other reparse points)
// replaced by what it points to, and on Windows the names of the parts that
// exist in their stored spelling (letter case, long names instead of short
// ones). Part of the platform core, which depends on nothing of ours, so that
// util can confine paths with it.
#pragma once

#include <filesystem>
#include <system_error>

namespace tf::platform {

// `path` resolved as far as it exists; the parts that do not exist yet are
// appended as given. `path` is absolute and lexically normal.
std::filesystem::path resolvedPath(const std::filesystem::path& path, std::error_code& ec);

}  // namespace tf::platform
