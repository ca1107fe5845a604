// What the end-to-end tests need to know of the system they run on.
#pragma once

#include <filesystem>
#include <system_error>

namespace tf::test {

// Whether Wine stands in for Windows: a few Windows programs (ipconfig) and
// file-system features behave otherwise there.
bool runningUnderWine();

// Whether this process may send an ICMP echo as the station's Ping does:
// where the system offers it an ICMP socket (on Linux, and under Wine, whose
// echo opens one of the host's), and always on Windows itself, whose echo
// helper needs no rights.
bool icmpEchoAllowed();

// Plants a link `link` to the folder `target`: on Windows a junction
// (mklink /J, which needs no rights), else a symbolic link; under Wine, which
// makes neither, a symbolic link of the host's file system, which Wine shows
// as a reparse point and follows. The error when none could be planted.
std::error_code plantFolderLink(const std::filesystem::path& target,
                                const std::filesystem::path& link);
// Plants a symbolic link `link` to the file `target` (on Windows only for an
// administrator or in developer mode; under Wine as above).
std::error_code plantFileLink(const std::filesystem::path& target,
                              const std::filesystem::path& link);

}  // namespace tf::test
