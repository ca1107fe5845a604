/*
 * Gives the printer program's place as a fixed relative path with Windows separators.
 */
#include "platform/program_files.h"

namespace tf::platform {

std::string defaultPrinterProgram() {
  return "dist\\assets\\printticket.exe";
}

}  // namespace tf::platform
