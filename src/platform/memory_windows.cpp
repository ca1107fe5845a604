// Large pieces as allocations of their own, given back to the system when
// released. Windows gives large pages only to accounts with the privilege
// to lock memory, so these are ordinary pages.
#include <windows.h>

#include "platform/memory.h"

namespace tf::platform {

namespace {

char* take(size_t& size) {
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void give(char* bytes, size_t) {
  VirtualFree(bytes, 0, MEM_RELEASE);
}

}  // namespace

PieceMemory largePageMemory() {
  return {take, give};
}

}  // namespace tf::platform
