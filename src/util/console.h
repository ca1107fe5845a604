// The two text outputs of the process. console::line writes a progress or
// failure line to standard output; logline writes a line of the standard
// logger to standard error, prefixed with the local "YYYY/MM/DD hh:mm:ss ".
// Each call is one write, so lines of different threads never interleave.
#pragma once

#include <string_view>

namespace tf::console {

void line(std::string_view text);

// Writes the text as it is, without a line feed (for coloured banner lines).
void raw(std::string_view text);

}  // namespace tf::console

namespace tf::logline {

void line(std::string_view text);

}  // namespace tf::logline
