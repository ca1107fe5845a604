// Small helpers the benchmark programs share: elapsed milliseconds and the
// bib numbers of generated runners.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// "B000042" for 42.
inline std::string bibOf(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "B%06d", i);
  return text;
}

}  // namespace bench
