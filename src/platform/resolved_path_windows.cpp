#include "platform/resolved_path.h"

#include <windows.h>

#include <string>

namespace tf::platform {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

// The path the system resolved an open handle to, in the ordinary form:
// "\\?\C:\x" as "C:\x", "\\?\UNC\server\share\x" as "\\server\share\x".
fs::path finalPathOf(HANDLE file, std::error_code& ec) {
  std::wstring path(MAX_PATH, L'\0');
  for (DWORD flags : {DWORD{FILE_NAME_NORMALIZED}, DWORD{FILE_NAME_OPENED}}) {
    for (;;) {
      DWORD n = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                          flags | VOLUME_NAME_DOS);
      if (n == 0) break;
      if (n < path.size()) {
        path.resize(n);
        if (path.starts_with(L"\\\\?\\UNC\\")) return fs::path(L"\\\\" + path.substr(8));
        if (path.starts_with(L"\\\\?\\")) return fs::path(path.substr(4));
        return fs::path(path);
      }
      path.resize(n);
    }
  }
  ec = lastError();
  return {};
}

}  // namespace

fs::path resolvedPath(const fs::path& path, std::error_code& ec) {
  ec.clear();
  // The C++ library of mingw-w64 follows no junction or symbolic link, so
  // the system resolves the part of the path that exists, through a handle
  // that asks for no access (it opens whatever the caller may not read).
  fs::path existing = path;
  fs::path rest;
  for (;;) {
    HANDLE file =
        CreateFileW(existing.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      fs::path resolved = finalPathOf(file, ec);
      CloseHandle(file);
      if (ec) return {};
      return rest.empty() ? resolved : resolved / rest;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      ec = {static_cast<int>(error), std::system_category()};
      return {};
    }
    if (!existing.has_relative_path() || existing == existing.root_path()) {
      ec = {static_cast<int>(error), std::system_category()};
      return {};
    }
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

}  // namespace tf::platform
