#include "util/text_ids.h"

#include <cstring>

namespace tf {

namespace {

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// A hash of the text, eight bytes at a time: the texts are short (chip
// codes, ID numbers, contest names), read by the hundred thousand.
uint64_t hashOf(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  uint64_t hash = 0x9E3779B97F4A7C15u ^ left;
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  if (left) std::memcpy(&tail, p, left);
  return mix(hash ^ tail);
}

constexpr uint64_t kHashBits = 0xFFFFFFFF00000000u;

}  // namespace

// The slot to start at comes from the hash's upper bits, which the slots
// keep, so the table grows without hashing a text again.
size_t TextIds::slotOf(std::string_view text, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(hash >> shift_);; i = (i + 1) & mask) {
    uint64_t slot = slots_[i];
    if (slot == 0) return i;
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
  const size_t full = fill_ == Fill::kHalf ? slots_.size() / 2 : slots_.size() / 5 * 4;
  if (ends_.size() > full) grow();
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
  --shift_;
  const size_t mask = slots_.size() - 1;
  for (uint64_t slot : old) {
    if (!slot) continue;
    size_t i = static_cast<size_t>((slot & kHashBits) >> shift_);
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace tf
