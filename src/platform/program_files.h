// Where the files that ship beside the program sit on this system.
#pragma once

#include <string>

namespace tf::platform {

// The ticket printer program of the station folder, relative to it.
std::string defaultPrinterProgram();

// This PC's name on the network (UTF-8); "station" when it cannot be read.
std::string computerName();

}  // namespace tf::platform
