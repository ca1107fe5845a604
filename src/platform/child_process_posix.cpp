// POSIX form of the child process: posix_spawn with file actions, waitpid.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/child_process.h"

extern char** environ;

namespace tf::platform {

// The child's file actions run in the order they were added, so the folder change comes first and
// relative output paths are then resolved inside that folder. An output left unnamed stays on this
// process's own stream.
Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          const ChildOptions& options) {
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Taken only once argStore is complete: growing the vector could move the strings and leave
  // these pointers dangling.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = options.environment;
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!options.outputFile.empty())
    posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) return fail("cannot start " + program + ": " + std::strerror(rc));
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->id_ = pid;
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
