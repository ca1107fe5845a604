/*
 * Numbers distinct texts from 0 in order of insertion, using a hash table with linear probing.
 * texts_ holds the bytes end to end and ends_ where each text stops. A slot joins the upper half
 * of the hash with id + 1, so 0 can mean free. Both insert() and find() rely on slotOf().
 */
#include "util/text_ids.h"

#include <functional>

namespace tf {

namespace {

uint64_t hashOf(std::string_view text) {
  return std::hash<std::string_view>{}(text);
}

constexpr uint64_t kHashBits = 0xFFFFFFFF00000000u;

}  // namespace

size_t TextIds::slotOf(std::string_view text, uint64_t hash) const {
  // The mask works only for a power of two; doubling in grow() keeps it one.
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t slot = slots_[i];
    if (slot == 0) return i;
    // Comparing the upper hash bits first spares most text comparisons; equal bits alone prove
    // nothing.
    if ((slot & kHashBits) == (hash & kHashBits) &&
        this->text(static_cast<uint32_t>(slot) - 1) == text)
      return i;
  }
}

std::pair<uint32_t, bool> TextIds::insert(std::string_view text) {
  const uint64_t hash = hashOf(text);
  size_t i = slotOf(text, hash);
  if (slots_[i]) return {static_cast<uint32_t>(slots_[i]) - 1, false};
  const auto id = static_cast<uint32_t>(ends_.size());
  texts_.append(text);
  ends_.push_back(static_cast<uint32_t>(texts_.size()));
  slots_[i] = (hash & kHashBits) | (id + 1);
  // Keeps at least half the slots free, without which a probe for an absent text might never end.
  if (ends_.size() * 2 > slots_.size()) grow();
  return {id, true};
}

std::optional<uint32_t> TextIds::find(std::string_view text) const {
  uint64_t slot = slots_[slotOf(text, hashOf(text))];
  if (!slot) return std::nullopt;
  return static_cast<uint32_t>(slot) - 1;
}

void TextIds::grow() {
  std::vector<uint64_t> old(slots_.size() * 2);
  old.swap(slots_);
  for (uint64_t slot : old) {
    if (!slot) continue;
    uint32_t id = static_cast<uint32_t>(slot) - 1;
    // The hash is computed again because the slot lacks its lower half, which picks the position.
    slots_[slotOf(text(id), hashOf(text(id)))] = slot;
  }
}

}  // namespace tf
