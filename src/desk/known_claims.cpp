#include "desk/known_claims.h"

#include <nlohmann/json.hpp>

namespace tf::desk {

Result<void> KnownClaims::replaceFromAnswer(std::string_view answer) {
  auto json = nlohmann::json::parse(answer, nullptr, false);
  if (!json.is_object() || !json.contains("Claims") || !json["Claims"].is_array())
    return fail("the host's answer holds no list of pick-ups");
  const auto& list = json["Claims"];
  std::unordered_map<std::string, PickedUp> fresh;
  fresh.reserve(list.size());
  auto text = [](const nlohmann::json& item, const char* key) {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& item : list) {
    if (!item.is_object()) continue;
    std::string bib = text(item, "Bib");
    if (bib.empty()) continue;
    fresh.try_emplace(std::move(bib), PickedUp{text(item, "Station"), text(item, "PrintTime")});
  }
  std::lock_guard lock(mutex_);
  byBib_ = std::move(fresh);
  return {};
}

std::optional<PickedUp> KnownClaims::find(std::string_view bib) const {
  std::lock_guard lock(mutex_);
  auto it = byBib_.find(std::string(bib));
  if (it == byBib_.end()) return std::nullopt;
  return it->second;
}

size_t KnownClaims::size() const {
  std::lock_guard lock(mutex_);
  return byBib_.size();
}

void KnownClaims::clear() {
  std::lock_guard lock(mutex_);
  byBib_.clear();
}

}  // namespace tf::desk
