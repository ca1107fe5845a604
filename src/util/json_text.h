// Writing JSON text straight into a string. Large answers (thousands of
// records) are written this way instead of through a JSON tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// Appends the text as a quoted JSON string. Bytes that are not well-formed
// UTF-8 are written as U+FFFD, so the answer stays valid JSON.
void appendJsonString(std::string& out, std::string_view text);
std::string jsonString(std::string_view text);
// A JSON array of the texts as strings: ["a","b"].
std::string jsonStringList(const std::vector<std::string>& texts);

void appendJsonInt(std::string& out, int64_t value);
void appendJsonUint(std::string& out, uint64_t value);

}  // namespace tf
