// A program started in a folder of its own with its own environment and its
// output going to files, that runs beside this one until it ends or is
// killed (the test harness starts stations this way). It never outlives this
// process: it is killed when this process ends, however it ends (a test
// killed at its time limit takes its stations with it). On Windows what it
// starts goes with it too; on Linux the kill comes when the thread that
// started it ends, so start it from a thread that lives as long as it should.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "util/error.h"

namespace tf::platform {

struct ChildOptions {
  // The working folder of the program.
  std::string folder;
  // The whole environment, "NAME=value" entries.
  std::vector<std::string> environment;
  // Files that receive standard output and standard error (created or
  // truncated); standard input reads nothing.
  std::string outputFile;
  std::string errorFile;
};

class ChildProcess {
 public:
  static Result<std::unique_ptr<ChildProcess>> start(const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     const ChildOptions& options);
  ~ChildProcess();  // kills the program if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The system's id of the process.
  long id() const { return id_; }
  bool running();
  // Waits up to `limit` for the program to end; its exit status (128 + the
  // signal for one killed by a signal), or -1 when it still runs.
  int waitExit(std::chrono::milliseconds limit);
  // Ends the program at once and waits for it.
  void kill();

 private:
  ChildProcess() = default;
  bool reap(bool wait);

  long id_ = -1;
  bool ended_ = false;
  int status_ = -1;
#ifdef _WIN32
  void* handle_ = nullptr;  // the process handle
  void* job_ = nullptr;     // the job that ends it with this process
#endif
};

// This process's environment as "NAME=value" entries.
std::vector<std::string> environmentEntries();

}  // namespace tf::platform
