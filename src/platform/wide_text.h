// Windows only: UTF-8 text to and from the system's UTF-16, the text of a
// system error code, and command lines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tf::platform {

std::wstring widen(const std::string& text);
std::string narrow(const wchar_t* text);
inline std::string narrow(const std::wstring& text) {
  return narrow(text.c_str());
}
// The system's message for the code, without the line break at its end.
std::string systemMessage(DWORD code);
// The command line that hands the program these arguments, each quoted by
// the rules the C runtime uses to split a command line.
std::wstring commandLineOf(const std::string& program, const std::vector<std::string>& args);

}  // namespace tf::platform
