#include "db/memory_copy_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "db/vfs_below.h"

namespace tf::db {

namespace {
namespace memory_copy_file {

// The file control that binds a file to its target (argument: CopyTarget*).
constexpr int kBindControl = 0x7452'4200;

struct File {
  sqlite3_file base;  // what SQLite holds: its methods, the first member
  CopyTarget* target = nullptr;
};

CopyTarget* targetOf(sqlite3_file* file) {
  return reinterpret_cast<File*>(file)->target;
}

int xClose(sqlite3_file*) {
  return SQLITE_OK;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  const CopyTarget* target = targetOf(file);
  const size_t size = target ? target->size : 0;
  const size_t at = static_cast<size_t>(offset);
  const size_t have = at < size ? std::min(size - at, static_cast<size_t>(amount)) : 0;
  if (have) std::memcpy(out, target->memory + at, have);
  if (have == static_cast<size_t>(amount)) return SQLITE_OK;
  std::memset(static_cast<char*>(out) + have, 0, static_cast<size_t>(amount) - have);
  return SQLITE_IOERR_SHORT_READ;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  CopyTarget* target = targetOf(file);
  if (!target || offset < 0) return SQLITE_IOERR_WRITE;
  const size_t at = static_cast<size_t>(offset);
  const size_t end = at + static_cast<size_t>(amount);
  if (end > target->capacity) return SQLITE_FULL;
  // The sealed bytes this write covers, page 1 aside, must stay as they are.
  const size_t from = std::max(at, target->pageSize);
  const size_t to = std::min(end, target->sealed);
  if (from < to &&
      std::memcmp(target->memory + from, static_cast<const char*>(data) + (from - at), to - from)) {
    target->refused = true;
    return SQLITE_IOERR_WRITE;
  }
  std::memcpy(target->memory + at, data, static_cast<size_t>(amount));
  target->size = std::max(target->size, end);
  if (target->pageSize && amount > 0) {
    const size_t last = (end - 1) / target->pageSize;
    if (target->written.size() <= last) target->written.resize(last + 1);
    for (size_t page = at / target->pageSize; page <= last; ++page) target->written[page] = true;
  }
  return SQLITE_OK;
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  CopyTarget* target = targetOf(file);
  if (!target || size < 0) return SQLITE_IOERR_TRUNCATE;
  const size_t to = static_cast<size_t>(size);
  if (to >= target->size) return SQLITE_OK;
  if (to < target->sealed) {
    target->refused = true;
    return SQLITE_IOERR_TRUNCATE;
  }
  target->size = to;
  if (target->pageSize)
    target->written.resize(std::min(target->written.size(), to / target->pageSize));
  return SQLITE_OK;
}

int xSync(sqlite3_file*, int) {
  return SQLITE_OK;
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  const CopyTarget* target = targetOf(file);
  *size = target ? static_cast<sqlite3_int64>(target->size) : 0;
  return SQLITE_OK;
}
int xLock(sqlite3_file*, int) {
  return SQLITE_OK;
}
int xUnlock(sqlite3_file*, int) {
  return SQLITE_OK;
}
int xCheckReservedLock(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  if (op != kBindControl) return SQLITE_NOTFOUND;
  reinterpret_cast<File*>(file)->target = static_cast<CopyTarget*>(arg);
  return SQLITE_OK;
}
// As SQLite's own in-memory databases say of theirs.
int xSectorSize(sqlite3_file*) {
  return 1024;
}
int xDeviceCharacteristics(sqlite3_file*) {
  return SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_SAFE_APPEND |
         SQLITE_IOCAP_SEQUENTIAL;
}

constexpr sqlite3_io_methods kMethods = {1,
                                         xClose,
                                         xRead,
                                         xWrite,
                                         xTruncate,
                                         xSync,
                                         xFileSize,
                                         xLock,
                                         xUnlock,
                                         xCheckReservedLock,
                                         xFileControl,
                                         xSectorSize,
                                         xDeviceCharacteristics,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename, sqlite3_file* file, int flags, int* outFlags) {
  // Only the main database: a journal or a temporary file has no place.
  if (!(flags & SQLITE_OPEN_MAIN_DB)) {
    file->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  File* f = new (file) File{};
  f->base.pMethods = &kMethods;
  if (outFlags) *outFlags = flags;
  return SQLITE_OK;
}

// No other file of this file system exists, and none is deleted.
int xDelete(sqlite3_vfs*, const char*, int) {
  return SQLITE_OK;
}
int xAccess(sqlite3_vfs*, const char*, int, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  sqlite3_snprintf(size, out, "%s", name);
  return SQLITE_OK;
}

}  // namespace memory_copy_file
}  // namespace

size_t CopyTarget::writtenFromPageTwo(size_t from) const {
  if (!pageSize) return from;
  size_t page = std::max<size_t>(from / pageSize, 1);
  while (page < written.size() && written[page]) ++page;
  return std::max(from, page * pageSize);
}

const char* memoryCopyVfs() {
  static constexpr const char* kName = "tf-memory-copy";
  // SQLite keeps a pointer to the file system it registers: it lives as
  // long as the program.
  static sqlite3_vfs vfs{};
  static std::once_flag registered;
  std::call_once(registered, [] {
    passOnToBelow(vfs, sqlite3_vfs_find(nullptr), kName);
    vfs.szOsFile = static_cast<int>(sizeof(memory_copy_file::File));
    vfs.xOpen = memory_copy_file::xOpen;
    vfs.xDelete = memory_copy_file::xDelete;
    vfs.xAccess = memory_copy_file::xAccess;
    vfs.xFullPathname = memory_copy_file::xFullPathname;
    sqlite3_vfs_register(&vfs, 0);
  });
  return kName;
}

bool bindCopyTarget(sqlite3* connection, CopyTarget* target) {
  return sqlite3_file_control(connection, "main", memory_copy_file::kBindControl, target) ==
         SQLITE_OK;
}

}  // namespace tf::db
