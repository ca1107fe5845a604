// An unordered map keyed by text that finds by std::string_view without
// making a std::string first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tf {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

}  // namespace tf
