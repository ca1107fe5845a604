// Writing JSON text straight into a string. Large answers (thousands of
// records) are written this way instead of through a JSON tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// Appends the text as a quoted JSON string. Bytes that are not well-formed
// UTF-8 are written as U+FFFD, so the answer stays valid JSON.
void appendJsonString(std::string& out, std::string_view text);
// The same written at `out`, which has room for jsonStringRoom(text.size())
// bytes; gives the end of what it wrote.
char* writeJsonString(char* out, std::string_view text);
// The most bytes a text of `size` bytes takes as a JSON string.
constexpr size_t jsonStringRoom(size_t size) {
  return 6 * size + 2;
}
std::string jsonString(std::string_view text);
// A JSON array of the texts as strings: ["a","b"].
std::string jsonStringList(const std::vector<std::string>& texts);

void appendJsonInt(std::string& out, int64_t value);
void appendJsonUint(std::string& out, uint64_t value);
// The numbers written at `out`, which has room for kJsonNumberRoom bytes.
inline constexpr size_t kJsonNumberRoom = 20;
char* writeJsonInt(char* out, int64_t value);
char* writeJsonUint(char* out, uint64_t value);

}  // namespace tf
