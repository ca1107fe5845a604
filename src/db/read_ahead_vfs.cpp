#include "db/read_ahead_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "db/vfs_below.h"

namespace tf::db {

namespace {

// Bytes read at once while reading ahead.
constexpr sqlite3_int64 kPiece = sqlite3_int64{256} << 10;
// The file control that turns read-ahead on or off (argument: int*, 0 or 1);
// opcodes below 100 are SQLite's own.
constexpr int kReadAheadControl = 0x7452'4100;
// The file control that starts or stops keeping page 1 as it is read
// (argument: std::string*, null to stop).
constexpr int kPageOneControl = 0x7452'4101;
// A log file's header and each frame's header before its page (the
// database file format's write-ahead log).
constexpr sqlite3_int64 kLogHeader = 32;
constexpr sqlite3_int64 kFrameHeader = 24;

// One open file; the system's file follows it in the same memory, at kHeader.
struct File {
  sqlite3_file base;               // what SQLite holds: its methods, the first member
  std::unique_ptr<char[]> buffer;  // while reading ahead, kPiece bytes
  sqlite3_int64 start = 0;         // the file offset buffer[0] holds
  sqlite3_int64 filled = 0;        // bytes of buffer holding the file
  sqlite3_int64 end = 0;           // the file's size when read-ahead began
  // Of a database file: where page 1 goes each time it is read, if
  // anywhere. Of its log: the database file's.
  std::string* pageOne = nullptr;
  File* database = nullptr;  // of a log: its database file
  sqlite3_file* real();
};

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = (sizeof(File) + kAlign - 1) / kAlign * kAlign;

sqlite3_file* File::real() {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + kHeader);
}

File* self(sqlite3_file* file) {
  return reinterpret_cast<File*>(file);
}
sqlite3_file* real(sqlite3_file* file) {
  return self(file)->real();
}
const sqlite3_io_methods& io(sqlite3_file* file) {
  return *real(file)->pMethods;
}

void forget(File& file) {
  file.start = file.filled = 0;
}

int readAheadOn(File& file) {
  sqlite3_int64 size = 0;
  if (int rc = io(&file.base).xFileSize(file.real(), &size); rc != SQLITE_OK) return rc;
  if (!file.buffer) file.buffer.reset(new (std::nothrow) char[kPiece]);
  if (!file.buffer) return SQLITE_NOMEM;
  file.end = size;
  forget(file);
  return SQLITE_OK;
}

void readAheadOff(File& file) {
  file.buffer.reset();
  forget(file);
}

int xClose(sqlite3_file* file) {
  int rc = io(file).xClose(real(file));
  std::destroy_at(self(file));
  return rc;
}

bool isPageSize(int amount) {
  return amount >= 512 && amount <= 65536 && (amount & (amount - 1)) == 0;
}

// Keeps a page that was just read if it is page 1: from the database file,
// the page at its start; from its log, a frame's page whose frame header
// names page 1.
void keepPageOne(File& f, const void* page, int amount, sqlite3_int64 offset) {
  if (!isPageSize(amount)) return;
  if (f.pageOne && offset == 0) {
    f.pageOne->assign(static_cast<const char*>(page), static_cast<size_t>(amount));
    return;
  }
  if (!f.database || !f.database->pageOne) return;
  const sqlite3_int64 frame = kFrameHeader + amount;
  if (offset < kLogHeader + kFrameHeader || (offset - kLogHeader) % frame != kFrameHeader) return;
  unsigned char number[4];
  if (io(&f.base).xRead(f.real(), number, 4, offset - kFrameHeader) != SQLITE_OK) return;
  if (number[0] == 0 && number[1] == 0 && number[2] == 0 && number[3] == 1)
    f.database->pageOne->assign(static_cast<const char*>(page), static_cast<size_t>(amount));
}

int readThrough(File& f, void* out, int amount, sqlite3_int64 offset) {
  sqlite3_file* file = &f.base;
  // Reads that end past the file's size at the start go to the system, so
  // that a short read is reported as it would be.
  if (!f.buffer || amount > kPiece || offset < 0 || offset + amount > f.end)
    return io(file).xRead(f.real(), out, amount, offset);
  if (offset < f.start || offset + amount > f.start + f.filled) {
    forget(f);
    const sqlite3_int64 size = std::min(kPiece, f.end - offset);
    int rc = io(file).xRead(f.real(), f.buffer.get(), static_cast<int>(size), offset);
    if (rc != SQLITE_OK) {
      // Whatever went wrong, the system's own read of the page says it.
      return io(file).xRead(f.real(), out, amount, offset);
    }
    f.start = offset;
    f.filled = size;
  }
  std::memcpy(out, f.buffer.get() + (offset - f.start), static_cast<size_t>(amount));
  return SQLITE_OK;
}

int xRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  File& f = *self(file);
  const int rc = readThrough(f, out, amount, offset);
  if (rc == SQLITE_OK && (f.pageOne || f.database)) keepPageOne(f, out, amount, offset);
  return rc;
}

int xWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  forget(*self(file));
  return io(file).xWrite(real(file), data, amount, offset);
}

int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  forget(*self(file));
  return io(file).xTruncate(real(file), size);
}

int xSync(sqlite3_file* file, int flags) {
  return io(file).xSync(real(file), flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return io(file).xFileSize(real(file), size);
}
int xLock(sqlite3_file* file, int level) {
  return io(file).xLock(real(file), level);
}
int xUnlock(sqlite3_file* file, int level) {
  return io(file).xUnlock(real(file), level);
}
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return io(file).xCheckReservedLock(real(file), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  if (op == kReadAheadControl) {
    if (*static_cast<int*>(arg)) return readAheadOn(*self(file));
    readAheadOff(*self(file));
    return SQLITE_OK;
  }
  if (op == kPageOneControl) {
    self(file)->pageOne = static_cast<std::string*>(arg);
    return SQLITE_OK;
  }
  return io(file).xFileControl(real(file), op, arg);
}
int xSectorSize(sqlite3_file* file) {
  return io(file).xSectorSize(real(file));
}
int xDeviceCharacteristics(sqlite3_file* file) {
  return io(file).xDeviceCharacteristics(real(file));
}
int xShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return io(file).xShmMap(real(file), region, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return io(file).xShmLock(real(file), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) {
  io(file).xShmBarrier(real(file));
}
int xShmUnmap(sqlite3_file* file, int deleteFlag) {
  return io(file).xShmUnmap(real(file), deleteFlag);
}
int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return io(file).xFetch(real(file), offset, amount, out);
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* at) {
  return io(file).xUnfetch(real(file), offset, at);
}

// The methods for a system file of `version` (the shared memory and fetch
// calls only where the system's file has them).
const sqlite3_io_methods* methodsFor(int version) {
  static const sqlite3_io_methods v1 = {1,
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
  static const sqlite3_io_methods v2 = [] {
    sqlite3_io_methods m = v1;
    m.iVersion = 2;
    m.xShmMap = xShmMap;
    m.xShmLock = xShmLock;
    m.xShmBarrier = xShmBarrier;
    m.xShmUnmap = xShmUnmap;
    return m;
  }();
  static const sqlite3_io_methods v3 = [] {
    sqlite3_io_methods m = v2;
    m.iVersion = 3;
    m.xFetch = xFetch;
    m.xUnfetch = xUnfetch;
    return m;
  }();
  return version >= 3 ? &v3 : version == 2 ? &v2 : &v1;
}

sqlite3_vfs* below(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  File* f = new (file) File{};
  int rc = below(vfs)->xOpen(below(vfs), name, f->real(), flags, outFlags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (f->real()->pMethods) {
    f->base.pMethods = methodsFor(f->real()->pMethods->iVersion);
    // A log's database file was opened before it, by this file system.
    if (name && (flags & SQLITE_OPEN_WAL))
      f->database = reinterpret_cast<File*>(sqlite3_database_file_object(name));
  } else {
    std::destroy_at(f);
    file->pMethods = nullptr;
  }
  return rc;
}

}  // namespace

const char* readAheadVfs() {
  static constexpr const char* kName = "tf-read-ahead";
  // SQLite keeps a pointer to the file system it registers: it lives as
  // long as the program.
  static sqlite3_vfs vfs{};
  static std::once_flag registered;
  std::call_once(registered, [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    passOnToBelow(vfs, base, kName);
    vfs.szOsFile = static_cast<int>(kHeader) + base->szOsFile;
    vfs.xOpen = xOpen;
    sqlite3_vfs_register(&vfs, 0);
  });
  return kName;
}

bool setReadAhead(sqlite3* connection, bool on) {
  int value = on ? 1 : 0;
  return sqlite3_file_control(connection, "main", kReadAheadControl, &value) == SQLITE_OK;
}

bool keepPageOneAsRead(sqlite3* connection, std::string* into) {
  return sqlite3_file_control(connection, "main", kPageOneControl, into) == SQLITE_OK;
}

}  // namespace tf::db
