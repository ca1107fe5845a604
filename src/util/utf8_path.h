// File-system paths from and to the UTF-8 text that the rest of the program
// uses. A path made from a narrow string, or read back with path::string(),
// goes through the system's narrow encoding: UTF-8 on Linux, but the local
// code page on Windows, where a Chinese event name would be garbled or
// throw. Names that come from outside go through these instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tf {

inline std::filesystem::path pathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string textOf(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tf
