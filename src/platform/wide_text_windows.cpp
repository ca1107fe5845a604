/*
 * Text conversion in both directions asks the system for the size first and then converts into a
 * string of that size. Command lines are built on top of it: each part is widened, quoted where
 * needed and joined with spaces.
 */
#include "platform/wide_text.h"

namespace tf::platform {

namespace {

// One argument quoted by the rules the C runtime uses to split a command line.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Backslashes are held back until the next character shows their meaning. Before a quote they
  // are doubled and one more escapes the quote, so a\"b becomes "a\\\"b"; before other characters
  // they stay as they are.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

std::wstring widen(const std::string& text) {
  // A length of -1 makes the size include the terminating zero: "abc" gives 4, and the string gets
  // 3 characters. Text after an embedded zero is dropped.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

std::string narrow(const wchar_t* text) {
  if (!text) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the message, hence the LocalFree() below. For a code it has no text for,
  // the pointer stays null and the number itself becomes the message.
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = text ? narrow(text) : std::to_string(code);
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::wstring commandLineOf(const std::string& program, const std::vector<std::string>& args) {
  std::wstring commandLine = quoted(widen(program));
  for (const auto& a : args) commandLine += L" " + quoted(widen(a));
  return commandLine;
}

}  // namespace tf::platform
