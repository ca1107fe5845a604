/*
 * Keeps a growing text in separate pieces, writing at next_ in the last one up to end_. When the
 * room left is too small, startPiece() closes that piece and opens another, from spare_ if one
 * fits and otherwise from new memory. The stored size of the last piece is out of date while it is
 * written, so readers work it out from next_, and closeLast() stores it before another piece
 * follows. Each piece carries its own give function, which lets pieces from different sources
 * stand in one text.
 */
#include "util/text_chunks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tf {

namespace {

char* takeFromHeap(size_t& size) {
  // The nothrow form gives null on failure, as PieceMemory promises; callers turn that into
  // bad_alloc.
  return new (std::nothrow) char[size];
}

void giveToHeap(char* bytes, size_t) {
  delete[] bytes;
}

}  // namespace

PieceMemory heapPieceMemory() {
  return {takeFromHeap, giveToHeap};
}

TextChunks::TextChunks(TextChunks&& other) noexcept
    : memory_(other.memory_),
      pieces_(std::move(other.pieces_)),
      spare_(std::move(other.spare_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)) {
  // A moved-from container may still hold elements by the standard's rules; clearing it makes sure
  // no piece is given back twice.
  other.pieces_.clear();
  other.spare_.clear();
}

TextChunks& TextChunks::operator=(TextChunks&& other) noexcept {
  if (this != &other) {
    releaseAll();
    memory_ = other.memory_;
    pieces_ = std::move(other.pieces_);
    other.pieces_.clear();
    spare_ = std::move(other.spare_);
    other.spare_.clear();
    next_ = std::exchange(other.next_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
  }
  return *this;
}

TextChunks::~TextChunks() {
  releaseAll();
}

void TextChunks::releaseAll() {
  for (const Piece& piece : pieces_) piece.give(piece.bytes, piece.capacity);
  for (const Piece& piece : spare_) piece.give(piece.bytes, piece.capacity);
  pieces_.clear();
  spare_.clear();
  next_ = end_ = nullptr;
}

void TextChunks::closeLast() {
  if (!pieces_.empty() && next_)
    pieces_.back().size = static_cast<size_t>(next_ - pieces_.back().bytes);
}

void TextChunks::startPiece(size_t atLeast) {
  closeLast();
  // A last piece with nothing written in it would only stand empty in the row, so it becomes a
  // spare and may be picked again just below.
  if (!pieces_.empty() && pieces_.back().size == 0 && next_) {
    spare_.push_back(pieces_.back());
    pieces_.pop_back();
  }
  for (size_t i = spare_.size(); i-- > 0;) {
    if (spare_[i].capacity < atLeast) continue;
    pieces_.push_back(spare_[i]);
    spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(i));
    next_ = pieces_.back().bytes;
    end_ = next_ + pieces_.back().capacity;
    return;
  }
  // None is large enough: those kept go back rather than pile up.
  for (const Piece& piece : spare_) piece.give(piece.bytes, piece.capacity);
  spare_.clear();
  // A first room(10) gets 64 KiB, the next piece 2 MiB, and a request for 3 MiB gets 3 MiB.
  size_t capacity = std::max(pieces_.empty() ? kFirstPieceSize : kPieceSize, atLeast);
  // Small pieces come from the heap; the owner's memory is for large ones.
  const PieceMemory memory = capacity < kPieceSize ? heapPieceMemory() : memory_;
  char* bytes = memory.take(capacity);
  if (!bytes) throw std::bad_alloc();
  // take() may have raised `capacity`, and give() must later get that raised value, so it is
  // stored after the call.
  pieces_.push_back({bytes, capacity, 0, memory.give});
  next_ = bytes;
  end_ = bytes + capacity;
}

void TextChunks::append(std::string_view text) {
  char* at = room(text.size());
  // With an empty text on an empty object `at` can be null, which memcpy must not be given even
  // for zero bytes.
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  commit(at + text.size());
}

void TextChunks::append(TextChunks&& tail) {
  if (&tail == this || tail.pieces_.empty()) return;
  closeLast();
  tail.closeLast();
  for (Piece& piece : tail.pieces_) pieces_.push_back(piece);
  // Writing goes on in the tail's last piece; the unused end of the former last piece stays
  // unfilled. The tail keeps its spares.
  next_ = std::exchange(tail.next_, nullptr);
  end_ = std::exchange(tail.end_, nullptr);
  tail.pieces_.clear();
}

void TextChunks::prepend(std::string_view text) {
  if (text.empty()) return;
  closeLast();
  size_t capacity = text.size();
  char* bytes = takeFromHeap(capacity);
  if (!bytes) throw std::bad_alloc();
  std::memcpy(bytes, text.data(), text.size());
  const bool wasEmpty = pieces_.empty();
  pieces_.push_front({bytes, capacity, text.size(), giveToHeap});
  if (wasEmpty) {
    // Nothing is written after a piece that is full.
    next_ = end_ = bytes + capacity;
  }
}

size_t TextChunks::size() const {
  size_t total = 0;
  for (size_t i = 0; i + 1 < pieces_.size(); ++i) total += pieces_[i].size;
  if (!pieces_.empty()) total += static_cast<size_t>(next_ - pieces_.back().bytes);
  return total;
}

std::string TextChunks::joined() const {
  std::string out;
  out.reserve(size());
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    out.append(piece.bytes,
               i + 1 < pieces_.size() ? piece.size : static_cast<size_t>(next_ - piece.bytes));
  }
  return out;
}

std::string_view TextChunks::front() const {
  if (pieces_.empty()) return {};
  const Piece& piece = pieces_.front();
  return {piece.bytes, pieces_.size() > 1 ? piece.size : static_cast<size_t>(next_ - piece.bytes)};
}

std::string_view TextChunks::piece(size_t i) const {
  const Piece& piece = pieces_[i];
  return {piece.bytes,
          i + 1 < pieces_.size() ? piece.size : static_cast<size_t>(next_ - piece.bytes)};
}

void TextChunks::clear() {
  closeLast();
  for (Piece& piece : pieces_) {
    // The zero matters when a spare is used again, as its old size no longer describes its text.
    piece.size = 0;
    spare_.push_back(piece);
  }
  pieces_.clear();
  next_ = end_ = nullptr;
}

void TextChunks::dropFront() {
  if (pieces_.empty()) return;
  const Piece piece = pieces_.front();
  pieces_.pop_front();
  piece.give(piece.bytes, piece.capacity);
  // Otherwise next_ would point into memory just given back; with both null, room() starts afresh.
  if (pieces_.empty()) next_ = end_ = nullptr;
}

}  // namespace tf
