// Windows only: UTF-8 text to and from the system's UTF-16, and the text of
// a system error code.
#pragma once

#include <windows.h>

#include <string>

namespace tf::platform {

std::wstring widen(const std::string& text);
std::string narrow(const wchar_t* text);
inline std::string narrow(const std::wstring& text) {
  return narrow(text.c_str());
}
// The system's message for the code, without the line break at its end.
std::string systemMessage(DWORD code);

}  // namespace tf::platform
