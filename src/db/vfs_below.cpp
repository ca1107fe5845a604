#include "db/vfs_below.h"

#include <sqlite3.h>

#include <algorithm>

namespace tf::db {

namespace {
namespace passed_on {

sqlite3_vfs* below(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return below(vfs)->xDelete(below(vfs), name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return below(vfs)->xAccess(below(vfs), name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return below(vfs)->xFullPathname(below(vfs), name, size, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name) {
  return below(vfs)->xDlOpen(below(vfs), name);
}
void xDlError(sqlite3_vfs* vfs, int size, char* out) {
  below(vfs)->xDlError(below(vfs), size, out);
}
void (*xDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  return below(vfs)->xDlSym(below(vfs), library, symbol);
}
void xDlClose(sqlite3_vfs* vfs, void* library) {
  below(vfs)->xDlClose(below(vfs), library);
}
int xRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return below(vfs)->xRandomness(below(vfs), size, out);
}
int xSleep(sqlite3_vfs* vfs, int microseconds) {
  return below(vfs)->xSleep(below(vfs), microseconds);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out) {
  return below(vfs)->xCurrentTime(below(vfs), out);
}
int xGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return below(vfs)->xGetLastError ? below(vfs)->xGetLastError(below(vfs), size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return below(vfs)->xCurrentTimeInt64(below(vfs), out);
}

}  // namespace passed_on
}  // namespace

void passOnToBelow(sqlite3_vfs& vfs, sqlite3_vfs* base, const char* name) {
  vfs.iVersion = std::min(base->iVersion, 2);
  vfs.mxPathname = base->mxPathname;
  vfs.zName = name;
  vfs.pAppData = base;
  vfs.xDelete = passed_on::xDelete;
  vfs.xAccess = passed_on::xAccess;
  vfs.xFullPathname = passed_on::xFullPathname;
  vfs.xDlOpen = passed_on::xDlOpen;
  vfs.xDlError = passed_on::xDlError;
  vfs.xDlSym = passed_on::xDlSym;
  vfs.xDlClose = passed_on::xDlClose;
  vfs.xRandomness = passed_on::xRandomness;
  vfs.xSleep = passed_on::xSleep;
  vfs.xCurrentTime = passed_on::xCurrentTime;
  vfs.xGetLastError = passed_on::xGetLastError;
  if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = passed_on::xCurrentTimeInt64;
}

}  // namespace tf::db
