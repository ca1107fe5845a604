#include "platform/program_files.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace tf::platform {

std::string defaultPrinterProgram() {
  return "dist\\assets\\printticket.exe";
}

std::string computerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "station";
  return narrow(name);
}

}  // namespace tf::platform
