// CPU time (user + system) a process has used so far, read from
// /proc/PID/stat, so that a benchmark can tell a busy machine from a slow
// program.
#pragma once

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

inline double processCpuSeconds(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream words(text.substr(text.rfind(')') + 2));  // after the command name
  std::string word;
  long utime = 0, stime = 0;
  for (int i = 3; words >> word; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stol(word);
    if (i == 15) {
      stime = std::stol(word);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
