#include "platform/program_files.h"

#include <unistd.h>

#include <climits>

namespace tf::platform {

std::string defaultPrinterProgram() {
  return "dist/assets/printticket.sh";
}

std::string computerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

}  // namespace tf::platform
