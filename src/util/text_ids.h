// TextIds: numbers distinct texts 0, 1, 2, ... in the order they first come,
// so that figures about them can live in plain arrays indexed by that
// number. Built for hundreds of thousands of short texts (chip codes, ID
// numbers) read once per request: the texts sit back to back in one buffer
// and the table is one flat array, so a lookup touches about two cache lines
// and nothing is allocated per text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tf {

class TextIds {
 public:
  // How full the table may get before it doubles: half full keeps every
  // lookup short (the figures read hundreds of thousands of texts per
  // request); four fifths takes half the table's memory for a set that is
  // built once (the bibs of an import).
  enum class Fill { kHalf, kFourFifths };
  explicit TextIds(Fill fill = Fill::kHalf) : fill_(fill) {}

  // The number of the text, and whether it came now for the first time.
  std::pair<uint32_t, bool> insert(std::string_view text);
  std::optional<uint32_t> find(std::string_view text) const;
  std::string_view text(uint32_t id) const {
    return std::string_view(texts_).substr(ends_[id] - length(id), length(id));
  }
  size_t size() const { return ends_.size(); }

 private:
  uint32_t length(uint32_t id) const { return ends_[id] - (id ? ends_[id - 1] : 0); }
  // The slot that holds the text, or the empty slot where it belongs.
  size_t slotOf(std::string_view text, uint64_t hash) const;
  void grow();

  std::string texts_;           // every text, back to back
  std::vector<uint32_t> ends_;  // where each text ends in texts_
  // Open addressing, linear probing: the upper half of a slot holds the
  // text's hash, the lower half its number plus one (0: empty). A text's
  // first slot is its hash shifted right by shift_ (64 less the table's
  // bits; the table stays below 2^32 slots).
  std::vector<uint64_t> slots_ = std::vector<uint64_t>(64);
  int shift_ = 64 - 6;
  Fill fill_;
};

}  // namespace tf
