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

namespace {

std::error_code lastError() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

bool planted(const std::filesystem::path& link) {
  return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs a command line and waits for it, up to a minute.
bool runAndWait(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Under Wine: a symbolic link of the host's file system, planted by the
// host's ln (Wine starts the host's programs for a Windows program).
std::error_code plantHostLink(const std::filesystem::path& target,
                              const std::filesystem::path& link) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Through void (*)(), the generic function type, as GetProcAddress's
  // answer must be cast.
  auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return std::make_error_code(std::errc::operation_not_supported);
  char* from = unixName(target.c_str());
  char* to = unixName(link.c_str());
  std::wstring command;
  if (from && to) {
    command = L"/bin/ln -s \"";
    for (const char* c = from; *c; ++c) command.push_back(static_cast<unsigned char>(*c));
    command += L"\" \"";
    for (const char* c = to; *c; ++c) command.push_back(static_cast<unsigned char>(*c));
    command += L"\"";
  }
  if (from) HeapFree(GetProcessHeap(), 0, from);
  if (to) HeapFree(GetProcessHeap(), 0, to);
  if (command.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (!runAndWait(command)) return lastError();
  // The link shows once ln has run, which the process handle Wine gives for
  // a host program need not wait for: up to a minute.
  for (int i = 0; i < 6000 && !planted(link); ++i) Sleep(10);
  return planted(link) ? std::error_code()
                       : std::make_error_code(std::errc::operation_not_permitted);
}

}  // namespace

std::error_code plantFolderLink(const std::filesystem::path& target,
                                const std::filesystem::path& link) {
  // The C++ library of mingw-w64 plants no links. A junction needs no
  // rights; a symbolic link needs an administrator or developer mode. Wine
  // (8) makes neither: its mklink fails, and CreateSymbolicLink answers as
  // if done and plants nothing.
  runAndWait(L"cmd.exe /c mklink /J \"" + link.wstring() + L"\" \"" + target.wstring() + L"\"");
  if (planted(link)) return {};
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged);
  if (planted(link)) return {};
  if (runningUnderWine()) return plantHostLink(target, link);
  return lastError();
}

std::error_code plantFileLink(const std::filesystem::path& target,
                              const std::filesystem::path& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged) && planted(link)) return {};
  std::error_code refused = lastError();
  if (runningUnderWine()) return plantHostLink(target, link);
  return refused;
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
