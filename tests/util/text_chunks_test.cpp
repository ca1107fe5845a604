#include "util/text_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/counted_piece_memory.h"

namespace tf {
namespace {

using Counted = CountedPieceMemory;

void write(TextChunks& text, std::string_view part) {
  char* at = text.room(part.size());
  std::memcpy(at, part.data(), part.size());
  text.commit(at + part.size());
}

// Sends the text as the server does: the first piece, then the next.
std::string drain(TextChunks& text) {
  std::string sent;
  while (text.pieceCount() > 0) {
    sent.append(text.front());
    text.dropFront();
  }
  return sent;
}

TEST(TextChunks, WholeAndInOrderWhateverTheSizes) {
  struct Case {
    const char* name;
    size_t parts;
    size_t partSize;
  } cases[] = {
      {"empty", 0, 0},
      {"one short part", 1, 10},
      {"fills the first piece exactly", 1, TextChunks::kFirstPieceSize},
      {"many records over several pieces", 30000, 211},
      {"one part larger than a piece", 1, TextChunks::kPieceSize * 2 + 5},
  };
  for (const auto& c : cases) {
    TextChunks text(PieceMemory{Counted::take, Counted::give});
    std::string expected;
    for (size_t i = 0; i < c.parts; ++i) {
      std::string part(c.partSize, static_cast<char>('a' + i % 26));
      write(text, part);
      expected += part;
    }
    text.prepend("{head:");
    text.append("}");
    expected = "{head:" + expected + "}";
    EXPECT_EQ(text.size(), expected.size()) << c.name;
    EXPECT_TRUE(text.joined() == expected) << c.name;
    EXPECT_TRUE(drain(text) == expected) << c.name;
    EXPECT_EQ(text.size(), 0u) << c.name;
  }
  EXPECT_EQ(Counted::out, 0);
}

TEST(TextChunks, LargePiecesComeFromTheOwnersMemoryAndGoBackAsSent) {
  {
    TextChunks text(PieceMemory{Counted::take, Counted::give});
    write(text, std::string(TextChunks::kFirstPieceSize / 2, 'x'));
    EXPECT_EQ(Counted::out, 0);  // the first, small piece is the heap's
    for (int i = 0; i < 3; ++i) write(text, std::string(TextChunks::kPieceSize - 10, 'y'));
    EXPECT_EQ(Counted::out, 3);
    ASSERT_GT(text.pieceCount(), 3u);
    text.dropFront();
    text.dropFront();
    EXPECT_EQ(Counted::out, 2);
    // What is left is still whole and can still grow.
    write(text, "end");
    EXPECT_EQ(text.joined().substr(text.size() - 3), "end");
  }
  EXPECT_EQ(Counted::out, 0);
}

TEST(TextChunks, AMovedTextKeepsItsPieces) {
  TextChunks text;
  write(text, std::string(TextChunks::kFirstPieceSize + 1, 'z'));
  TextChunks moved(std::move(text));
  EXPECT_EQ(moved.size(), TextChunks::kFirstPieceSize + 1);
  write(moved, "!");
  TextChunks assigned;
  write(assigned, "gone");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.joined(), std::string(TextChunks::kFirstPieceSize + 1, 'z') + "!");
}

// Two texts written apart (the two halves of a list) join without a copy,
// whatever each holds, and the joined text keeps growing at its end.
TEST(TextChunks, ATextMovedBehindAnotherFollowsItWhole) {
  struct Case {
    const char* name;
    size_t headSize;
    size_t tailSize;
  } cases[] = {
      {"both empty", 0, 0},
      {"empty head", 0, 100},
      {"empty tail", 100, 0},
      {"short both", 10, 20},
      {"several pieces each", TextChunks::kPieceSize * 2 + 3, TextChunks::kPieceSize + 7},
  };
  for (const auto& c : cases) {
    {
      TextChunks head(PieceMemory{Counted::take, Counted::give});
      TextChunks tail(PieceMemory{Counted::take, Counted::give});
      const std::string headText(c.headSize, 'h'), tailText(c.tailSize, 't');
      write(head, headText);
      write(tail, tailText);
      head.append(std::move(tail));
      EXPECT_EQ(tail.size(), 0u) << c.name;
      write(head, "end");
      const std::string expected = headText + tailText + "end";
      EXPECT_EQ(head.size(), expected.size()) << c.name;
      EXPECT_TRUE(drain(head) == expected) << c.name;
    }
    EXPECT_EQ(Counted::out, 0) << c.name;
  }
}

// A text emptied and written again reuses its pieces: no new memory for a
// text no longer than before, and the text itself is the new one.
TEST(TextChunks, ATextClearedIsWrittenAgainInTheSameMemory) {
  {
    TextChunks text(PieceMemory{Counted::take, Counted::give});
    std::string first;
    for (int i = 0; i < 5000; ++i) first += std::string(700, static_cast<char>('a' + i % 26));
    write(text, first);
    const int taken = Counted::out;
    EXPECT_GT(taken, 0);
    for (int round = 0; round < 3; ++round) {
      text.clear();
      EXPECT_EQ(text.size(), 0u);
      std::string again;
      for (int i = 0; i < 4000; ++i) {
        const std::string part(650 + i % 100, static_cast<char>('A' + (i + round) % 26));
        write(text, part);
        again += part;
      }
      EXPECT_EQ(Counted::out, taken) << round;
      std::string pieces;
      for (size_t i = 0; i < text.pieceCount(); ++i) pieces.append(text.piece(i));
      EXPECT_TRUE(pieces == again) << round;
      EXPECT_TRUE(text.joined() == again) << round;
    }
    // Pieces too small for what comes next are given back, not kept.
    for (int round = 0; round < 5; ++round) {
      text.clear();
      write(text, std::string(TextChunks::kPieceSize * 2 + round, 'z'));
      EXPECT_LE(Counted::out, 2) << round;
    }
  }
  EXPECT_EQ(Counted::out, 0);
}

}  // namespace
}  // namespace tf
