#include "support/host_system.h"

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tf::test {

#ifdef _WIN32

bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool icmpEchoAllowed() {
  if (!runningUnderWine()) return true;
  // Wine opens the host's raw ICMP socket for this one, or its unprivileged
  // datagram ICMP socket where the raw one is refused.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  SOCKET sock = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  bool opened = sock != INVALID_SOCKET;
  if (opened) ::closesocket(sock);
  WSACleanup();
  return opened;
}

std::error_code plantFolderLink(const std::filesystem::path& target,
                                const std::filesystem::path& link) {
  // The C++ library of mingw-w64 plants no links; Windows does, for an
  // administrator or in developer mode.
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged))
    return {};
  return {static_cast<int>(GetLastError()), std::system_category()};
}

std::error_code plantFileLink(const std::filesystem::path& target,
                              const std::filesystem::path& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged)) return {};
  return {static_cast<int>(GetLastError()), std::system_category()};
}

#else

bool runningUnderWine() {
  return false;
}

bool icmpEchoAllowed() {
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

std::error_code plantFolderLink(const std::filesystem::path& target,
                                const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return ec;
}

std::error_code plantFileLink(const std::filesystem::path& target,
                              const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return ec;
}

#endif

}  // namespace tf::test
