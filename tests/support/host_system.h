// What the end-to-end tests need to know of the system they run on.
#pragma once

#include <filesystem>
#include <system_error>

namespace tf::test {

// Whether Wine stands in for Windows: a few Windows programs (ipconfig) and
// file-system features behave otherwise there.
bool runningUnderWine();

// Plants a symbolic link `link` to the folder `target`; the error when the
// system does not let this process plant one.
std::error_code plantFolderLink(const std::filesystem::path& target,
                                const std::filesystem::path& link);

}  // namespace tf::test
