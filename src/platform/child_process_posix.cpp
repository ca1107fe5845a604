// POSIX form of the child process: fork and exec, waitpid. The child asks
// the kernel to kill it when its parent thread ends (Linux), so that it
// never outlives the process that started it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/child_process.h"

extern char** environ;

namespace tf::platform {

namespace {

// In the child between fork and exec: only calls that are safe there. Puts
// `path` on descriptor `fd`; false when it cannot be opened.
bool openAs(int fd, const char* path, int flags) {
  int opened = ::open(path, flags | O_CLOEXEC, 0644);
  if (opened < 0) return false;
  if (::dup2(opened, fd) < 0) return false;  // dup2 clears close-on-exec on `fd`
  ::close(opened);
  return true;
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          const ChildOptions& options) {
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = options.environment;
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child writes the errno of a failed start here; the pipe closes with
  // the exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0)
    return fail("cannot start " + program + ": " + std::strerror(errno));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail("cannot start " + program + ": " + std::strerror(error));
  }
  if (pid == 0) {
#ifdef __linux__
    // Killed when the thread that started it ends; if the parent ended
    // already, before this took hold, end now.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    bool ready = (options.folder.empty() || ::chdir(options.folder.c_str()) == 0) &&
                 openAs(0, "/dev/null", O_RDONLY) &&
                 (options.outputFile.empty() ||
                  openAs(1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC)) &&
                 (options.errorFile.empty() ||
                  openAs(2, options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC));
    if (ready) ::execve(program.c_str(), argv.data(), envp.data());
    int error = errno;
    [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->id_ = pid;
  if (got == static_cast<ssize_t>(sizeof error)) {
    child->reap(true);
    return fail("cannot start " + program + ": " + std::strerror(error));
  }
  return child;
}

ChildProcess::~ChildProcess() {
  kill();
}

bool ChildProcess::reap(bool wait) {
  // Once reaped, the id may be given to another process, so nothing may wait on it or signal it
  // again.
  if (ended_) return true;
  int status;
  pid_t done = ::waitpid(static_cast<pid_t>(id_), &status, wait ? 0 : WNOHANG);
  if (done != id_) return false;
  ended_ = true;
  // Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool ChildProcess::running() {
  return !reap(false);
}

int ChildProcess::waitExit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // waitpid has no time limit, so this polls every 10 ms. The child is checked before the clock,
  // so even a zero limit notices one that has ended.
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void ChildProcess::kill() {
  // A child that has already ended keeps its own exit status and gets no signal.
  if (reap(false)) return;
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  // Blocks until the killed child is collected, so no zombie remains.
  reap(true);
}

std::vector<std::string> environmentEntries() {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) entries.emplace_back(*e);
  return entries;
}

}  // namespace tf::platform
