#include "db/checkpointer.h"

#include <chrono>

namespace tf::db {

Checkpointer::Checkpointer(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (connection_) sqlite3_close_v2(connection_);
}

void Checkpointer::run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; })) {
    lock.unlock();
    fold();
    lock.lock();
  }
}

void Checkpointer::fold() {
  int logFrames = 0;
  sqlite3_wal_checkpoint_v2(connection_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, nullptr);
  if (logFrames >= 0) return;
  // A connection that has read nothing yet has not opened the log, and its
  // checkpoint does nothing at all; one read opens it.
  sqlite3_exec(connection_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
  sqlite3_wal_checkpoint_v2(connection_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace tf::db
