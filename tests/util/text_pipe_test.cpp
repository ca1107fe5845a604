#include "util/text_pipe.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>

namespace tf {
namespace {

// The text arrives whole and in order, whatever the sizes of its pieces,
// though at most a few blocks wait unread at any time.
TEST(TextPipe, PiecesOfAnySizeArriveAsOneTextInOrder) {
  std::string text;
  for (int i = 0; i < 200'000; ++i) text.push_back(static_cast<char>('a' + i * 7 % 26));
  TextPipe pipe(4096, 1024);
  std::thread writer([&] {
    size_t at = 0;
    for (size_t size = 1; at < text.size(); size = size * 3 % 9001 + 1) {
      size = std::min(size, text.size() - at);
      if (!pipe.write(std::string_view(text).substr(at, size))) {
        ADD_FAILURE() << "a write failed at " << at;
        break;
      }
      at += size;
    }
    pipe.close();
  });
  std::string read{std::istreambuf_iterator<char>(pipe.stream()), std::istreambuf_iterator<char>()};
  writer.join();
  EXPECT_EQ(read, text);
}

// A reader that stops releases a writer waiting for room, and every write
// after fails, so the writer can stop what it reads from.
TEST(TextPipe, AReaderThatStopsEndsTheWriting) {
  TextPipe pipe(2048, 512);
  int writes = 0;
  std::thread writer([&] {
    const std::string piece(300, 'x');
    while (pipe.write(piece)) ++writes;
    EXPECT_FALSE(pipe.write(piece));
    pipe.close();
  });
  char first[100];
  pipe.stream().read(first, sizeof first);
  EXPECT_EQ(pipe.stream().gcount(), 100);
  pipe.stop();
  writer.join();
  EXPECT_GT(writes, 0);
}

TEST(TextPipe, ClosedWithNothingWrittenIsAnEmptyText) {
  TextPipe pipe;
  pipe.close();
  EXPECT_EQ(pipe.stream().peek(), std::istream::traits_type::eof());
}

}  // namespace
}  // namespace tf
