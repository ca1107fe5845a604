// Windows forms of running programs, the browser, the hosts file and the
// console colours.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "platform/wide_text.h"
#include "util/console.h"

namespace tf::platform {

namespace {

// Reads the calling thread's last error, so it must run right after the call that failed, before
// another call replaces it.
std::string lastError(const std::string& what) {
  return what + ": " + systemMessage(GetLastError());
}

// The caller owns the process handle in the result and must close it.
Result<PROCESS_INFORMATION> spawn(const std::string& program,
                                  const std::vector<std::string>& args) {
  // CreateProcessW may write into the command line, so it gets a buffer of its own. With no
  // separate program name given, the system takes the program from the first word and searches for
  // it.
  std::wstring commandLine = commandLineOf(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process))
    return fail(lastError("exec: \"" + program + "\""));
  // Only the process handle is waited on later; an open thread handle would leak with each start.
  CloseHandle(process.hThread);
  return process;
}

}  // namespace

Result<std::string> executablePath() {
  // A buffer that is too small gets a cut-off path and a return value equal to its size. The loop
  // then doubles it (260, 520, 1040 characters) until the count is smaller, which proves the path
  // is whole.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return fail(lastError("GetModuleFileName"));
    if (n < path.size()) {
      path.resize(n);
      return narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

Result<int> runProgram(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit) {
  auto process = spawn(program, args);
  if (!process) return std::unexpected(process.error());
  DWORD waited = WaitForSingleObject(process->hProcess, static_cast<DWORD>(limit.count()));
  if (waited == WAIT_TIMEOUT) {
    // TerminateProcess() only begins the end of the process; the second wait makes sure it is gone
    // before the error is returned.
    TerminateProcess(process->hProcess, 1);
    WaitForSingleObject(process->hProcess, INFINITE);
    CloseHandle(process->hProcess);
    return fail("program \"" + program + "\" did not end within " + std::to_string(limit.count()) +
                " ms and was stopped");
  }
  DWORD code = 0;
  GetExitCodeProcess(process->hProcess, &code);
  CloseHandle(process->hProcess);
  // Exit codes are unsigned 32-bit values here, so one from 0x80000000 up comes out negative:
  // 0xC0000005, an access violation, becomes -1073741819. It is still returned as a status, not as
  // an error.
  return static_cast<int>(code);
}

Result<void> startProgram(const std::string& program, const std::vector<std::string>& args) {
  auto process = spawn(program, args);
  if (!process) return std::unexpected(process.error());
  // Closing the handle does not end the program; it only gives up this process's hold on it.
  CloseHandle(process->hProcess);
  return {};
}

Result<void> openBrowser(const std::string& url) {
  // The returned handle is really a number: above 32 means success, and smaller values are error
  // codes.
  auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) return fail("cannot open " + url);
  return {};
}

std::string hostsFilePath() {
  wchar_t root[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  // The count is 0 when the variable is not set, and at least the buffer's size when the value
  // does not fit. The buffer is unusable in both cases, so the usual folder is taken.
  std::string base = n > 0 && n < MAX_PATH ? narrow(root) : "C:\\Windows";
  return base + "\\System32\\drivers\\etc\\hosts";
}

Result<void> appendHostsEntry(const std::string& hostsFile, const std::string& ip,
                              const std::string& hostName) {
  // Built from wide text, because a narrow string would be read in the local code page and not as
  // UTF-8.
  const std::filesystem::path file(widen(hostsFile));
  // Start on a new line when the file does not end with one.
  bool needsNewline = false;
  {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      needsNewline = in.get() != '\n';
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) return fail("open " + hostsFile + ": access denied");
  // Binary mode translates no line ends, so the "\r\n" is written out in full.
  out << (needsNewline ? "\r\n" : "") << ip << " " << hostName << "\r\n";
  // Flushing here brings a write error to light while it can still be returned; the destructor
  // would swallow it.
  if (!out.flush()) return fail("write " + hostsFile + ": failed");
  return {};
}

Result<void> flushDnsCache() {
  auto status = runProgram("ipconfig", {"/flushdns"}, std::chrono::seconds(30));
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return fail("exit status " + std::to_string(*status));
  return {};
}

std::string bundledZoneDatabaseFolder() {
  // The station runs in its program's folder: the relative name reads the
  // folder whatever the characters of the folders above it.
  std::error_code ec;
  return std::filesystem::is_directory(L"tzdata", ec) ? "tzdata" : "";
}

bool stdoutIsTerminal() {
  DWORD mode;
  // The call succeeds for a console handle only, so output sent to a file or pipe gives false. The
  // mode itself is not used.
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void printBoldRedLine(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Holds the colours in use before the line, so that they can be put back afterwards.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!stdoutIsTerminal() || !GetConsoleScreenBufferInfo(out, &info)) {
    console::line(text);
    return;
  }
  SetConsoleTextAttribute(out, FOREGROUND_RED | FOREGROUND_INTENSITY);
  console::line(text);
  SetConsoleTextAttribute(out, info.wAttributes);
}

// The system heap gives blocks this large their own pages and returns them
// on free.
void releaseLargeBlocksWhenFreed() {}

void returnFreedMemory() {}

}  // namespace tf::platform
