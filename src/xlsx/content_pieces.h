// Reading the content of one element of a large part in pieces: the
// content is cut between two of its children as the part arrives, the
// pieces are parsed on a few threads of their own, and what each gives is
// handed back in order on the caller's thread. The sheet's rows and the
// shared strings are read this way.
//
// Whatever is not plain (a part in UTF-16, a damaged archive, a piece that
// does not parse, an element that is empty or never ends) ends it with
// kReadWhole: the caller then reads the whole part on its own thread, which
// meets the fault as it always has.
#pragma once

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/error.h"
#include "xlsx/xml_part.h"
#include "xlsx/xml_split.h"

namespace tf::xlsx {

enum class InPieces { kRead, kReadWhole };

// The threads that parse pieces: a few, and cores left to the thread that
// cuts and gives what they parsed and to the inserts behind it.
inline size_t pieceThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores > 2 ? cores - 2 : 1, 1, 3);
}

// Parses one piece with `reader`: the piece inside an element of its own,
// at `depth`, the depth of the element whose content it is. False when it
// does not parse.
inline bool parsePiece(XmlPartReader& reader, const std::string& part, std::string_view bytes,
                       int depth) {
  auto feed = XmlFeed::create(reader, false, depth - 1);
  return feed && feed->feed(part, "<piece>", false) && feed->feed(part, bytes, false) &&
         feed->feed(part, "</piece>", true);
}

// Pieces parsed on threads of their own, what they gave taken back in order.
template <class Out>
class PieceParsers {
 public:
  // Parses a piece (children of the element and what lies between them) at
  // the depth of the element's content; none when it does not parse.
  // Called on several threads at once.
  using Parse = std::function<std::optional<Out>(std::string_view bytes, int depth)>;

  PieceParsers(const Parse& parse, int depth, size_t threads) : parse_(parse), depth_(depth) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }
  ~PieceParsers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    jobOrStop_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  PieceParsers(const PieceParsers&) = delete;
  PieceParsers& operator=(const PieceParsers&) = delete;

  // Pieces handed over and not yet taken back.
  size_t waiting() const { return added_ - taken_; }
  void add(std::string bytes) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({added_++, std::move(bytes)});
    }
    // One parser is enough for one piece: every wake-up costs the cores a
    // switch (and on a virtual machine a call to the host).
    jobOrStop_.notify_one();
  }
  // What the next piece in order gave, or none when it failed to parse.
  std::optional<Out> take() {
    std::unique_lock lock(mutex_);
    taking_ = true;
    nextDone_.wait(lock, [&] { return done_.contains(taken_); });
    taking_ = false;
    auto node = done_.extract(taken_++);
    return std::move(node.mapped());
  }

 private:
  struct Job {
    size_t index;
    std::string bytes;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      jobOrStop_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
      if (stopping_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      auto out = parse_(job.bytes, depth_);
      // The piece's bytes are freed here rather than under the lock.
      job.bytes = std::string();
      lock.lock();
      done_.emplace(job.index, std::move(out));
      // The taker waits for one piece only: the others it finds done when
      // it comes to them.
      if (taking_ && job.index == taken_) nextDone_.notify_one();
    }
  }

  const Parse& parse_;
  const int depth_;
  std::mutex mutex_;
  std::condition_variable jobOrStop_;  // the parsers wait on it
  std::condition_variable nextDone_;   // the taker waits on it for piece taken_
  std::deque<Job> jobs_;
  std::map<size_t, std::optional<Out>> done_;
  size_t added_ = 0, taken_ = 0;
  bool stopping_ = false;
  bool taking_ = false;  // the taker waits for piece taken_
  std::vector<std::thread> threads_;
};

namespace detail {

// At most this much waits for a place to cut.
inline constexpr size_t kMostUncut = size_t{8} << 20;

// What the whole-part reader sees before the element's content and after
// it: the reading ends at the element's end, as there.
class ContentFrame : public XmlPartReader {
 public:
  explicit ContentFrame(std::string_view element) : element_(element) {}
  void onStart(std::string_view name, const char**) override {
    inElement_ = inElement_ || name == element_;
  }
  void onEnd(std::string_view name) override {
    if (inElement_ && name == element_) finish();
  }

 private:
  std::string_view element_;
  bool inElement_ = false;
};

}  // namespace detail

// Reads the content of the first `element` of the part (which may unpack
// to `maxBytes`) in pieces of about `pieceBytes` on pieceThreads() threads, and
// gives what each piece gave, in order, to `give`, which may fail (its
// error ends the reading) or answer false to end it with kReadWhole. Fails
// with give's error, or when the archive's checks after the content fail
// (`what` names the part there: "sheet \"Sheet1\"").
template <class Out>
Result<InPieces> readContentInPieces(zip_t* archive, const std::string& part,
                                     std::string_view element, const std::string& what,
                                     uint64_t maxBytes, size_t pieceBytes,
                                     const typename PieceParsers<Out>::Parse& parse,
                                     const std::function<Result<bool>(Out&)>& give) {
  auto stream = XmlPartStream::open(archive, part, maxBytes);
  if (!stream) return InPieces::kReadWhole;
  detail::ContentFrame frame(element);
  auto feed = XmlFeed::create(frame, false);
  if (!feed) return InPieces::kReadWhole;
  const size_t threads = pieceThreads();
  std::optional<PieceParsers<Out>> pieces;
  XmlContentSplitter splitter(element);
  std::string text;  // arrived and not yet handed on
  bool afterContent = false;
  auto giveNext = [&]() -> Result<bool> {
    auto out = pieces->take();
    if (!out) return false;
    return give(*out);
  };
  for (;;) {
    auto chunk = stream->next();
    if (!chunk || chunk->utf16) return InPieces::kReadWhole;
    text.append(chunk->bytes);
    const bool last = chunk->last;
    stream->recycle(std::move(chunk->bytes));
    if (afterContent) {
      if (!feed->feed(part, text, last)) return InPieces::kReadWhole;
      text.clear();
    }
    while (!afterContent) {
      auto found = splitter.next(text, pieceBytes, last);
      if (!found) break;
      using Event = XmlContentSplitter::Event;
      if (found->event == Event::kEmptyElement) return InPieces::kReadWhole;
      if (found->event == Event::kChildEnds && found->at < pieceBytes) continue;
      // The piece keeps the text's memory; only what follows it is copied.
      std::string piece = std::move(text);
      text.assign(piece, found->at);
      piece.resize(found->at);
      splitter.drop(found->at);
      if (found->event == Event::kContentStarts) {
        if (!feed->feed(part, piece, false)) return InPieces::kReadWhole;
        pieces.emplace(parse, feed->depth(), threads);
        continue;
      }
      // Room for one more piece: the oldest given first.
      while (pieces->waiting() > threads)
        if (!TF_TRY(giveNext())) return InPieces::kReadWhole;
      if (!piece.empty()) pieces->add(std::move(piece));
      if (found->event == Event::kContentEnds) {
        while (pieces->waiting() > 0)
          if (!TF_TRY(giveNext())) return InPieces::kReadWhole;
        afterContent = true;
        // The end tag and what follows: the reading ends at the end tag.
        if (!feed->feed(part, text, last)) return InPieces::kReadWhole;
        text.clear();
      }
    }
    if (feed->finished()) break;
    if (last || text.size() > detail::kMostUncut) return InPieces::kReadWhole;
  }
  // The rest is read all the same: libzip checks the checksum at the end.
  auto drained = stream->drain();
  if (!drained) return fail("cannot read " + what + ": " + drained.error().message);
  return InPieces::kRead;
}

}  // namespace tf::xlsx
