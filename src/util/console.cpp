/*
 * Writes text to the process's two outputs and flushes after each call, so it shows at once even
 * when redirected.
 */
#include "util/console.h"

#include <cstdio>
#include <string>

#include "util/time.h"

namespace tf::console {

void raw(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void line(std::string_view text) {
  // Joined with its line feed first, so both go out in one write.
  std::string out;
  out.reserve(text.size() + 1);
  out.append(text).push_back('\n');
  raw(out);
}

}  // namespace tf::console

namespace tf::logline {

void line(std::string_view text) {
  std::string out = localClockText("%Y/%m/%d %H:%M:%S ");
  out.append(text).push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tf::logline
