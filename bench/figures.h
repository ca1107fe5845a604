// Small helpers the benchmark programs share: elapsed milliseconds, the
// bib numbers of generated runners, and the end of a broken run.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Ends the benchmark with what failed: a figure of a broken run means nothing.
inline void check(bool ok, const std::string& what, const std::string& detail) {
  if (ok) return;
  std::fprintf(stderr, "%s failed: %s\n", what.c_str(), detail.substr(0, 500).c_str());
  std::exit(1);
}

}  // namespace bench
