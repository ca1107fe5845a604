// TextPipe: a one-way pipe of text from one thread to another. The writer
// hands in pieces as they arrive (the body of an answer still coming); the
// reader reads them as one std::istream (a decoder that works as the text
// comes). At most `capacity` bytes wait unread: a writer ahead of its reader
// waits for it. Either end may end the pipe: the writer's close() ends the
// text after what was written, and the reader's stop() makes every later
// write fail, so that the writer can stop what it reads from.
//
// One writer thread and one reader thread; write() and close() are called by
// the writer only, stream() and stop() by the reader only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <istream>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace tf {

class TextPipe {
 public:
  explicit TextPipe(size_t capacity = size_t{1} << 20, size_t blockSize = size_t{64} << 10);
  TextPipe(const TextPipe&) = delete;
  TextPipe& operator=(const TextPipe&) = delete;

  // Adds a piece of the text; false once the reader stopped.
  bool write(std::string_view piece);
  // The text ends after what was written.
  void close();

  // The text, as the reader reads it; it ends when the writer closed the
  // pipe and everything was read.
  std::istream& stream() { return stream_; }
  // The reader needs no more: writes fail from now on.
  void stop();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(TextPipe& pipe) : pipe_(pipe) {}

   protected:
    int_type underflow() override;

   private:
    TextPipe& pipe_;
    std::string current_;
  };

  // Hands the pending piece to the reader, waiting for room.
  bool push();

  const size_t capacity_;
  const size_t blockSize_;
  std::string pending_;  // the writer's, not yet handed over
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> blocks_;
  size_t queued_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
  Buffer buffer_;
  std::istream stream_;
};

}  // namespace tf
