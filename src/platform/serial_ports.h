// The names of the serial ports of this PC.
#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace tf::platform {

// Every serial port the system knows, by the name that opens it ("/dev/ttyUSB0",
// "COM3").
Result<std::vector<std::string>> listSerialPorts();

}  // namespace tf::platform
