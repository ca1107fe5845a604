#include "util/text_chunks.h"

namespace tf {

std::string& TextChunks::tail() {
  if (pieces_.empty()) return pieces_.emplace_back();
  if (pieces_.back().size() >= kPieceSize) {
    // A text past its first piece is a large one: later pieces start at
    // their full size, with room for one more record past the mark.
    pieces_.emplace_back().reserve(kPieceSize + kPieceSize / 16);
  }
  return pieces_.back();
}

void TextChunks::prepend(std::string text) {
  pieces_.push_front(std::move(text));
}

size_t TextChunks::size() const {
  size_t total = 0;
  for (const auto& piece : pieces_) total += piece.size();
  return total;
}

std::string TextChunks::joined() const {
  std::string out;
  out.reserve(size());
  for (const auto& piece : pieces_) out.append(piece);
  return out;
}

}  // namespace tf
