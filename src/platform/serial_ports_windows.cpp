// The serial ports of the PC from the registry: every value under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM names one port ("COM3") that a driver
// has made available right now.
#include <windows.h>

#include "platform/serial_ports.h"
#include "platform/wide_text.h"

namespace tf::platform {

Result<std::vector<std::string>> listSerialPorts() {
  HKEY key;
  LONG rc =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
  // The key exists only while some serial port does.
  if (rc == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
  if (rc != ERROR_SUCCESS) return fail("RegOpenKeyEx: " + systemMessage(static_cast<DWORD>(rc)));
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t valueName[256];
    DWORD valueNameSize = 256;
    wchar_t data[256] = {};
    DWORD dataSize = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    rc = RegEnumValueW(key, index, valueName, &valueNameSize, nullptr, &type,
                       reinterpret_cast<BYTE*>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return fail("RegEnumValue: " + systemMessage(static_cast<DWORD>(rc)));
    }
    if (type == REG_SZ) names.push_back(narrow(data));
  }
  RegCloseKey(key);
  return names;
}

}  // namespace tf::platform
