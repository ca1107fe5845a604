// TextChunks: a long text (a list answer of 100 MB) held as a row of pieces
// of about a megabyte. It grows without ever copying what it already holds,
// and can be sent and released piece by piece, so a text being sent costs
// its own size and no more.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace tf {

class TextChunks {
 public:
  // Pieces are closed once they reach this size.
  static constexpr size_t kPieceSize = size_t{1} << 20;

  // The piece to append to: the last one, or a fresh one once the last is
  // full. Callers append a small unit (one record) and ask again.
  std::string& tail();
  void append(std::string_view text) { tail().append(text); }
  // Puts the text before everything held.
  void prepend(std::string text);

  size_t size() const;
  bool empty() const { return size() == 0; }
  // The pieces in order; taken from the front while they are sent.
  std::deque<std::string>& pieces() { return pieces_; }
  const std::deque<std::string>& pieces() const { return pieces_; }
  // The whole text in one string.
  std::string joined() const;

 private:
  std::deque<std::string> pieces_;
};

}  // namespace tf
