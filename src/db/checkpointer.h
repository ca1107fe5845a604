// Checkpointer: folds a database's write-ahead log into the database file
// about once a second, on a thread and a connection of its own, so that the
// connection that writes never pays for a checkpoint inside a commit. A
// passive checkpoint neither waits for nor blocks the writer.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tf::db {

class Checkpointer {
 public:
  // Opens its own connection to the database file at `path`.
  explicit Checkpointer(const std::string& path);
  // Stops the thread and closes the connection.
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Whether its connection opened and the thread runs.
  bool running() const { return thread_.joinable(); }

 private:
  void run();
  // One passive checkpoint.
  void fold();

  sqlite3* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tf::db
