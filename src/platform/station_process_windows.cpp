#include "platform/station_process.h"

#include <windows.h>
#include <winsock2.h>

#include <conio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "platform/wide_text.h"

namespace tf::platform {

namespace {

std::function<void()>& stopHandler() {
  static std::function<void()> handler;
  return handler;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Runs on a thread of its own; Windows ends the process soon after a
      // close, so the work here is short: the event file's closing copy.
      if (stopHandler()) stopHandler()();
      std::_Exit(0);
  }
  return FALSE;
}

}  // namespace

Result<void> enterProgramFolder() {
  auto program = TF_TRY(executablePath());
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(widen(program)).parent_path(), ec);
  if (ec) return fail("cannot work in the program's folder: " + ec.message());
  return {};
}

void prepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode))
    SetConsoleMode(in,
                   (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE));
}

void waitForKeyIfOwnConsole() {
  // Output or input redirected (a script, a service, a test): nobody reads
  // the window.
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
      !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    return;
  DWORD processes[2];
  // One process on the console: it was made for this program (a double
  // click), and it closes with it.
  if (GetConsoleProcessList(processes, 2) != 1) return;
  std::fputs("Press any key to close this window.\n", stdout);
  std::fflush(stdout);
  (void)_getch();
}

std::optional<std::string> environmentValue(const std::string& name) {
  const wchar_t* value = _wgetenv(widen(name).c_str());
  if (!value) return std::nullopt;
  return narrow(value);
}

void onStopRequest(std::function<void()> stop) {
  stopHandler() = std::move(stop);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void ownListeningSocket(std::intptr_t socket) {
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace tf::platform
