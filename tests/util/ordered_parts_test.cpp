#include "util/ordered_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "util/counted_piece_memory.h"

namespace tf {
namespace {

using Counted = CountedPieceMemory;

// The text of part `part`: large enough to span large pieces.
std::string partText(size_t part) {
  return std::string(TextChunks::kPieceSize + 1000 * part, static_cast<char>('a' + part % 26));
}

// Written as rows are, a short stretch at a time.
void writeInRowStretches(TextChunks& text, std::string_view part) {
  for (size_t at = 0; at < part.size(); at += 700) {
    const std::string_view row = part.substr(at, 700);
    char* to = text.room(row.size());
    std::memcpy(to, row.data(), row.size());
    text.commit(to + row.size());
  }
}

// Makers on threads of their own; the taker sends each part as it comes.
TEST(OrderedParts, PartsMadeAtOnceAreTakenInOrderInTheMemoryOfTheWindow) {
  Counted::out = Counted::most = 0;
  constexpr size_t kParts = 40, kWindow = 3;
  {
    OrderedParts parts(kParts, kWindow, PieceMemory{Counted::take, Counted::give});
    std::vector<std::thread> makers;
    for (int m = 0; m < 3; ++m)
      makers.emplace_back([&] {
        while (auto job = parts.nextJob()) {
          writeInRowStretches(job->text, partText(job->part));
          parts.finish(std::move(*job));
        }
      });
    for (size_t part = 0; part < kParts; ++part) {
      auto text = parts.take(part);
      ASSERT_TRUE(text) << part;
      std::string sent;
      for (size_t i = 0; i < (*text)->pieceCount(); ++i) sent.append((*text)->piece(i));
      EXPECT_TRUE(sent == partText(part)) << part;
      parts.release(part);
    }
    for (auto& maker : makers) maker.join();
    EXPECT_FALSE(parts.nextJob());
  }
  EXPECT_EQ(Counted::out, 0);
  // A text is made only while fewer than the window are out, and each
  // needs two large pieces at most (its part is a little over one).
  EXPECT_LE(Counted::most, static_cast<int>(2 * kWindow));
}

// A maker's failure reaches the taker at the part it waits for, and the
// other makers get no more work; the taker giving up stops them too.
TEST(OrderedParts, AFailureOrTheTakerGivingUpStopsTheMakers) {
  {
    OrderedParts parts(10, 4, heapPieceMemory());
    auto first = parts.nextJob();
    auto second = parts.nextJob();
    ASSERT_TRUE(first && second);
    parts.finish(std::move(*second));
    std::thread failing([&] { parts.fail(Error{"disk gone"}); });
    auto taken = parts.take(0);
    failing.join();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "disk gone");
    EXPECT_FALSE(parts.nextJob());
  }
  {
    OrderedParts parts(10, 2, heapPieceMemory());
    ASSERT_TRUE(parts.nextJob());
    ASSERT_TRUE(parts.nextJob());
    // The window is full: the next maker waits until the taker gives up.
    std::thread waiting([&] { EXPECT_FALSE(parts.nextJob()); });
    parts.stop();
    waiting.join();
    EXPECT_FALSE(parts.take(0));
  }
}

}  // namespace
}  // namespace tf
