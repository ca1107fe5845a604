// TextChunks: a long text (a list answer of 100 MB) held as a row of pieces
// of a few megabytes. It grows without ever copying what it already holds,
// is written in place through room()/commit(), and is sent and released
// piece by piece, so a text being sent costs its own size and no more.
//
// Where the pieces' memory comes from is the owner's choice (PieceMemory):
// the station takes it in large pages, which cost a fraction of the page
// faults of ordinary memory for a text this size.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

// A source of memory for large pieces of text.
struct PieceMemory {
  // At least `size` bytes, or null; may raise `size` to what it gave.
  char* (*take)(size_t& size);
  // Gives back what take gave, with the size take left.
  void (*give)(char* bytes, size_t size);
};

// Ordinary heap memory.
PieceMemory heapPieceMemory();

class TextChunks {
 public:
  // The first piece is small, for the many short answers; once a text
  // outgrows it, pieces of this size follow.
  static constexpr size_t kFirstPieceSize = size_t{64} << 10;
  static constexpr size_t kPieceSize = size_t{2} << 20;

  explicit TextChunks(PieceMemory memory = heapPieceMemory()) : memory_(memory) {}
  TextChunks(TextChunks&& other) noexcept;
  TextChunks& operator=(TextChunks&& other) noexcept;
  TextChunks(const TextChunks&) = delete;
  TextChunks& operator=(const TextChunks&) = delete;
  ~TextChunks();

  // Room for `size` more bytes at the end of the text: write at most that
  // many from the pointer given, then commit() the end of what was written.
  char* room(size_t size) {
    if (static_cast<size_t>(end_ - next_) < size) startPiece(size);
    return next_;
  }
  void commit(char* end) { next_ = end; }

  void append(std::string_view text);
  // Moves the pieces of `tail` behind the text, copying none of its bytes;
  // `tail` is left empty.
  void append(TextChunks&& tail);
  // Puts the text before everything held.
  void prepend(std::string_view text);

  size_t size() const;
  bool empty() const { return size() == 0; }
  // Where the large pieces come from.
  PieceMemory memory() const { return memory_; }
  // The whole text in one string.
  std::string joined() const;

  // The pieces in order, for sending: the first one, and letting it go once
  // it is sent.
  size_t pieceCount() const { return pieces_.size(); }
  std::string_view front() const;
  void dropFront();
  // The text of piece `i` (below pieceCount()).
  std::string_view piece(size_t i) const;

  // Empties the text but keeps its pieces for what is written next, so a
  // text written, sent and written again costs its memory once.
  void clear();

 private:
  struct Piece {
    char* bytes;
    size_t capacity;
    size_t size;
    void (*give)(char*, size_t);
  };

  void startPiece(size_t atLeast);
  // Writes back the size of the last piece, which next_ keeps meanwhile.
  void closeLast();
  void releaseAll();

  PieceMemory memory_;
  std::deque<Piece> pieces_;
  // Pieces kept by clear(), taken again before any new one.
  std::vector<Piece> spare_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace tf
