// Large pieces as mappings of their own, aligned to the large-page size and
// marked for transparent large pages.
#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace tf::platform {

namespace {

constexpr size_t kLargePage = size_t{2} << 20;

char* take(size_t& size) {
  size = (size + kLargePage - 1) / kLargePage * kLargePage;
  // Mapped one large page longer than asked, then cut to a large-page
  // boundary at both ends, so the kernel can back it with large pages.
  void* mapped =
      mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const size_t after = start + kLargePage - aligned; after > 0)
    munmap(reinterpret_cast<void*>(aligned + size), after);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<char*>(aligned);
}

void give(char* bytes, size_t size) {
  munmap(bytes, size);
}

}  // namespace

PieceMemory largePageMemory() {
  return {take, give};
}

}  // namespace tf::platform
