// BackupKeeper: consistent copies of the open event file in a backup folder,
// so that a PC that dies mid-event costs at most a few minutes of work.
//
// A copy is taken every `interval` while the file changes, and once more
// when it is closed (when it changed since the last copy). Each copy is made
// with VACUUM INTO on a thread and a connection of the keeper's own: the
// event file runs in write-ahead-log mode, so the copy reads one committed
// state of the file while the station's connection goes on writing; the
// request lock is never taken. A copy is written under a temporary name and
// renamed when whole, as "<folder>/<event file name>-YYYYMMDD-hhmmss.zdb";
// the newest `keep` copies of each event file are kept.
//
// watch() opens the keeper's connection and returns, finish() returns at
// once; the thread does the copies. Failures
// are written to the console and the next copy is tried as usual.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/clock.h"

namespace tf::db {

// The name a copy has while it is written: ".unfinished-NAME-STAMP.tmp".
inline constexpr std::string_view kUnfinishedCopyPrefix = ".unfinished-";

struct BackupPolicy {
  std::string folder = "backups";
  std::chrono::milliseconds interval = std::chrono::minutes(3);
  int keep = 10;
  // The clock that names the copies.
  std::shared_ptr<const Clock> clock = systemClock();
};

class BackupKeeper {
 public:
  BackupKeeper() = default;
  // Finishes the watched file (its last copy) and stops the thread.
  ~BackupKeeper();
  BackupKeeper(const BackupKeeper&) = delete;
  BackupKeeper& operator=(const BackupKeeper&) = delete;

  // Applies to the files watched from now on.
  void setPolicy(BackupPolicy policy);
  // The event file at `path` is now the open one; a file watched before is
  // finished first.
  void watch(const std::string& path);
  // The watched file was closed: a last copy if it changed since the last.
  void finish();
  // finish(), waiting for that last copy, and the thread ended: for a
  // process about to end.
  void stop();

  // Called after each copy with its path, or with the empty text after a
  // failure (for tests and benchmarks; runs on the keeper's thread).
  void onCopy(std::function<void(const std::string& copy)> listener);

 private:
  struct Command {
    enum Kind { kWatch, kFinish, kStop } kind;
    std::string path;
    // kWatch: the keeper's connection to the file (null when it could not
    // be opened) and its PRAGMA data_version when the watch began.
    sqlite3* connection = nullptr;
    int64_t version = -1;
  };
  void run();
  static sqlite3* openForCopies(const std::string& path);
  void close();
  // A copy when the file changed since the last one.
  void copyIfChanged();
  void prune(const std::string& stem) const;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Command> commands_;
  BackupPolicy policy_;
  std::function<void(const std::string&)> listener_;
  std::thread thread_;

  // The thread's own state.
  BackupPolicy watchedPolicy_;
  sqlite3* connection_ = nullptr;
  std::string path_;
  int64_t copiedVersion_ = -1;  // PRAGMA data_version at the last copy
  // The time of the last copy and its number within that second, so that a
  // name is never given twice, even after older copies were removed.
  std::string lastStamp_;
  int sameStampCount_ = 0;
};

}  // namespace tf::db
