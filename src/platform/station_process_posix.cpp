#include "platform/station_process.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/process.h"

namespace tf::platform {

Result<void> enterProgramFolder() {
  auto program = TF_TRY(executablePath());
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::path(program).parent_path(), ec);
  if (ec) return fail("cannot work in the program's folder: " + ec.message());
  return {};
}

void prepareConsole() {}

void waitForKeyIfOwnConsole() {}

std::optional<std::string> environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void onStopRequest(std::function<void()> stop) {
  // The signals go to one waiting thread, never to a thread that holds a
  // lock.
  static sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([stop = std::move(stop)] {
    int received = 0;
    sigwait(&signals, &received);
    stop();
    std::_Exit(0);
  }).detach();
}

void ownListeningSocket(std::intptr_t socket) {
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace tf::platform
