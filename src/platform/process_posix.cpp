#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "util/console.h"

extern char** environ;

namespace tf::platform {

namespace {

// The code is a parameter because posix_spawn returns its error number, while the other callers
// pass errno.
std::string errnoText(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}

// Spawns the program with its output sent to /dev/null.
Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args) {
  // The pointers borrow the characters of `program` and `args`, so both must stay unchanged until
  // the spawn call returns. The list starts with the program's own name and has to end with a null
  // pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads standard input meets the end of the file at once instead of taking the
  // terminal's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // A bare name such as "resolvectl" is searched for on PATH; a name with a slash is used as the
  // path it is.
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(errnoText("exec: \"" + program + "\"", rc));
  return pid;
}

// With PATH "/usr/bin:/bin" this tries "/usr/bin/<name>" and then "/bin/<name>", and stops at the
// first one this process may execute.
bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    auto at = rest.find(':');
    std::string dir(rest.substr(0, at));
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    // The last entry has no colon after it and has just been tried. Going on would compute npos +
    // 1, which wraps to 0, removes nothing and repeats the same entry for ever.
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  return false;
}

}  // namespace

Result<std::string> executablePath() {
  char buffer[PATH_MAX];
  // readlink() writes no terminating zero, so the string is built from the count it returns.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) return fail(errnoText("readlink /proc/self/exe", errno));
  return std::string(buffer, static_cast<size_t>(n));
}

namespace {

// A descriptor that becomes readable when the child ends, where the system
// gives one (Linux 5.3 and later): a wait on it ends the moment the child
// does. Closed with the object.
class ChildEnd {
 public:
  explicit ChildEnd(pid_t pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
#endif
  }
  ~ChildEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ChildEnd(const ChildEnd&) = delete;
  ChildEnd& operator=(const ChildEnd&) = delete;

  // Waits until the child ends or the deadline; without a descriptor, a
  // short pause that grows to 1 ms.
  void wait(std::chrono::steady_clock::time_point deadline) {
    if (fd_ >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ended{fd_, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX)));
      return;
    }
    std::this_thread::sleep_for(pause_);
    pause_ = std::min(pause_ * 2, std::chrono::microseconds(1000));
  }

 private:
  int fd_ = -1;
  std::chrono::microseconds pause_{100};
};

}  // namespace

Result<int> runProgram(const std::string& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit) {
  auto pid = TF_TRY(spawn(program, args));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  ChildEnd childEnd(pid);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return fail("signal: " + std::string(strsignal(WTERMSIG(status))));
    }
    if (done < 0 && errno != EINTR) return fail(errnoText("wait", errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return fail("program \"" + program + "\" did not end within " +
                  std::to_string(limit.count()) + " ms and was stopped");
    }
    childEnd.wait(deadline);
  }
}

// An error means that the program could not be spawned; how it ends later is not reported.
Result<void> startProgram(const std::string& program, const std::vector<std::string>& args) {
  auto pid = spawn(program, args);
  if (!pid) return std::unexpected(pid.error());
  // Reap it in the background so that it leaves no zombie.
  std::thread([p = *pid] {
    int status;
    ::waitpid(p, &status, 0);
  }).detach();
  return {};
}

Result<void> openBrowser(const std::string& url) {
  if (!onPath("xdg-open")) return fail("xdg-open not found");
  return startProgram("xdg-open", {url});
}

std::string hostsFilePath() {
  return "/etc/hosts";
}

Result<void> appendHostsEntry(const std::string& hostsFile, const std::string& ip,
                              const std::string& hostName) {
  // Start on a new line when the file does not end with one.
  bool needsNewline = false;
  {
    // Opening at the end makes tellg() the file's size. A missing or empty file skips the block
    // and needs no line break first.
    std::ifstream in(hostsFile, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      needsNewline = in.get() != '\n';
    }
  }
  std::FILE* file = std::fopen(hostsFile.c_str(), "ab");
  if (!file) return fail(errnoText("open " + hostsFile, errno));
  std::string line = (needsNewline ? "\n" : "") + ip + " " + hostName + "\n";
  // fwrite() may only fill the buffer, so a full disk can show up as late as fclose(); both
  // results count.
  bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  int closed = std::fclose(file);
  if (!written || closed != 0) return fail(errnoText("write " + hostsFile, errno));
  return {};
}

Result<void> flushDnsCache() {
  // Only systemd-resolved keeps a cache on a usual Linux system.
  std::error_code ec;
  // Without the resolver's socket or its tool there is nothing to flush, which counts as success.
  // The error code overload keeps exists() from throwing.
  if (!std::filesystem::exists("/run/systemd/resolve/io.systemd.Resolve", ec) ||
      !onPath("resolvectl"))
    return {};
  auto status = TF_TRY(runProgram("resolvectl", {"flush-caches"}, std::chrono::seconds(10)));
  if (status != 0) return fail("exit status " + std::to_string(status));
  return {};
}

std::string bundledZoneDatabaseFolder() {
  return {};
}

bool stdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void printBoldRedLine(const std::string& text) {
  // The colour codes are left out for a file or pipe, where they would end up as stray characters
  // in the text.
  if (stdoutIsTerminal())
    console::raw("\x1b[1;31m" + text + "\x1b[0m\n");
  else
    console::line(text);
}

void releaseLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // A fixed threshold maps every block from 256 KiB up on its own and
  // unmaps it on free; the allocator's own sliding threshold would soon move
  // such blocks into the per-thread heaps, which keep their pages.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tf::platform
