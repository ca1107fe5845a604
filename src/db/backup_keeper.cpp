#include "db/backup_keeper.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "util/console.h"
#include "util/time.h"
#include "util/utf8_path.h"

namespace tf::db {

namespace fs = std::filesystem;

namespace {

// "YYYYMMDD-hhmmss" of the local time.
std::string stampOf(const Time& now) {
  std::string plain = formatPlain(now);  // YYYY-MM-DD hh:mm:ss
  std::string stamp;
  for (char c : plain) {
    if (c == ' ') stamp.push_back('-');
    if (c >= '0' && c <= '9') stamp.push_back(c);
  }
  return stamp;
}

// Whether `name` is "<stem>-YYYYMMDD-hhmmss.zdb", or with "-N" after the time.
bool isCopyOf(const std::string& name, const std::string& stem) {
  // Checking the digits and the dash at index 8 keeps files apart whose stems start alike. For
  // stem "race", the name "race-2-YYYYMMDD-hhmmss.zdb" leaves "2-YYYYMMDD-hhmmss", which has a
  // digit at index 8 and is refused.
  if (!name.starts_with(stem + "-") || !name.ends_with(".zdb")) return false;
  std::string_view rest(name);
  rest.remove_prefix(stem.size() + 1);
  rest.remove_suffix(4);
  if (rest.size() < 15 || rest.size() > 22 || rest[8] != '-') return false;
  for (size_t i = 0; i < rest.size(); ++i)
    if (i != 8 && !(rest[i] >= '0' && rest[i] <= '9') && !(i >= 15 && rest[i] == '-')) return false;
  return true;
}

// The connection's count of commits by others, or -1 when it cannot be read.
int64_t dataVersion(sqlite3* connection) {
  sqlite3_stmt* stmt = nullptr;
  int64_t version = -1;
  if (sqlite3_prepare_v2(connection, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    version = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

}  // namespace

BackupKeeper::~BackupKeeper() {
  stop();
}

void BackupKeeper::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    commands_.push_back({Command::kStop, {}, nullptr, -1});
  }
  wake_.notify_all();
  thread_.join();
}

// run() reads policy_ when it takes a command off the queue, so a change made before then still
// reaches a file already queued.
void BackupKeeper::setPolicy(BackupPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = std::move(policy);
}

void BackupKeeper::onCopy(std::function<void(const std::string&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void BackupKeeper::watch(const std::string& path) {
  // The keeper's connection is opened here, while the file is as the
  // station has just opened it: the changes after this moment are what the
  // next copy is for, however late the thread comes to the command.
  Command command{Command::kWatch, path, openForCopies(path), -1};
  if (command.connection) command.version = dataVersion(command.connection);
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void BackupKeeper::finish() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    commands_.push_back({Command::kFinish, {}, nullptr, -1});
  }
  wake_.notify_all();
}

void BackupKeeper::run() {
  std::unique_lock lock(mutex_);
  auto due = std::chrono::steady_clock::time_point::max();
  for (;;) {
    auto pending = [&] { return !commands_.empty(); };
    if (due == std::chrono::steady_clock::time_point::max())
      wake_.wait(lock, pending);
    else
      wake_.wait_until(lock, due, pending);
    if (commands_.empty()) {  // the interval passed
      lock.unlock();
      copyIfChanged();
      lock.lock();
      due = std::chrono::steady_clock::now() + watchedPolicy_.interval;
      continue;
    }
    Command command = std::move(commands_.front());
    commands_.pop_front();
    BackupPolicy policy = policy_;
    lock.unlock();
    if (connection_) {  // every command ends the watch of the file before
      copyIfChanged();
      close();
    }
    if (command.kind == Command::kWatch && command.connection) {
      watchedPolicy_ = policy;
      connection_ = command.connection;
      path_ = command.path;
      copiedVersion_ = command.version;
    }
    lock.lock();
    if (command.kind == Command::kStop) return;
    due = connection_ ? std::chrono::steady_clock::now() + watchedPolicy_.interval
                      : std::chrono::steady_clock::time_point::max();
  }
}

sqlite3* BackupKeeper::openForCopies(const std::string& path) {
  // The file exists: the station has just opened it. No file is created.
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    console::line("backup: cannot open " + path + ": " + sqlite3_errmsg(connection));
    sqlite3_close_v2(connection);
    return nullptr;
  }
  // A copy waits for a writer's brief lock rather than failing.
  sqlite3_busy_timeout(connection, 5000);
  return connection;
}

void BackupKeeper::close() {
  sqlite3_close_v2(connection_);
  connection_ = nullptr;
  path_.clear();
}

void BackupKeeper::copyIfChanged() {
  if (!connection_) return;
  // A version that cannot be read counts as a change: the copy is tried,
  // and says why it fails, rather than the file going uncopied unnoticed.
  int64_t version = dataVersion(connection_);
  if (version >= 0 && version == copiedVersion_) return;

  const BackupPolicy& policy = watchedPolicy_;
  const std::string stem = textOf(pathOf(path_).stem());
  std::error_code ec;
  fs::create_directories(pathOf(policy.folder), ec);
  std::string stamp = stampOf(policy.clock->now());
  sameStampCount_ = stamp == lastStamp_ ? sameStampCount_ + 1 : 1;
  lastStamp_ = stamp;
  auto nameOf = [&](int n) {
    std::string name = stem;
    name.append("-").append(stamp);
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".zdb");
    return pathOf(policy.folder) / pathOf(name);
  };
  while (fs::exists(nameOf(sameStampCount_), ec)) ++sameStampCount_;
  fs::path target = nameOf(sameStampCount_);
  // Written under a name nothing takes for a copy (no ".zdb" in it) until
  // it is whole; one left by a crash is removed at the next start.
  fs::path partial = target.parent_path() /
                     pathOf(std::string(kUnfinishedCopyPrefix) + textOf(target.stem()) + ".tmp");
  fs::remove(partial, ec);

  // One read of one committed state of the file, written compactly.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(connection_, "VACUUM INTO ?1", -1, &stmt, nullptr);
  std::string partialText = textOf(partial);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, partialText.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt);
  }
  std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(connection_);
  sqlite3_finalize(stmt);
  if (error.empty()) fs::rename(partial, target, ec);
  if (error.empty() && ec) error = ec.message();

  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (!error.empty()) {
    fs::remove(partial, ec);
    console::line("backup of " + path_ + " failed: " + error);
    if (listener) listener("");
    return;
  }
  copiedVersion_ = version;
  prune(stem);
  if (listener) listener(textOf(target));
}

void BackupKeeper::prune(const std::string& stem) const {
  std::error_code ec;
  std::vector<std::string> copies;
  for (fs::directory_iterator it(pathOf(watchedPolicy_.folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = textOf(it->path().filename());
    if (isCopyOf(name, stem)) copies.push_back(name);
  }
  // Oldest first: by the time, then by the "-N" of copies of one second.
  auto order = [&stem](const std::string& name) {
    std::string_view rest = std::string_view(name).substr(stem.size() + 1);
    rest.remove_suffix(4);
    int n = 1;
    // The number starts at index 16, after the 15 characters of the time and a dash. It is
    // compared as a number, so "-10" sorts after "-2"; a copy without one counts as 1.
    if (rest.size() > 16) n = std::stoi(std::string(rest.substr(16)));
    return std::pair(std::string(rest.substr(0, 15)), n);
  };
  std::sort(copies.begin(), copies.end(),
            [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
  // At least one copy stays, even for a `keep` of zero or less. With 13 copies and a `keep` of 10,
  // indexes 0 to 2 are removed. Adding `keep` to i, rather than subtracting it from the size,
  // avoids wrapping below zero when there are fewer copies.
  size_t keep = static_cast<size_t>(std::max(watchedPolicy_.keep, 1));
  for (size_t i = 0; i + keep < copies.size(); ++i)
    fs::remove(pathOf(watchedPolicy_.folder) / pathOf(copies[i]), ec);
}

}  // namespace tf::db
