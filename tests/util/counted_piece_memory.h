// Heap memory for text pieces that counts the pieces out, and the most there
// were at once, so a test sees every piece given back and how many a writer
// held.
#pragma once

#include <atomic>
#include <cstddef>

namespace tf {

struct CountedPieceMemory {
  static inline std::atomic<int> out = 0;
  static inline std::atomic<int> most = 0;
  static char* take(size_t& size) {
    const int now = ++out;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    return new char[size];
  }
  static void give(char* bytes, size_t) {
    --out;
    delete[] bytes;
  }
};

}  // namespace tf
