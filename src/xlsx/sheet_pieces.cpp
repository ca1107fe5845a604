#include "xlsx/sheet_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "xlsx/xml_part.h"
#include "xlsx/xml_split.h"

namespace tf::xlsx {

namespace {

// Numbers the rows of the pieces in order as the whole-part reader does
// and gives them, with the empty rows between.
class RowNumbering {
 public:
  explicit RowNumbering(const Workbook::RowFn& onRow) : onRow_(onRow) {}

  // False when a row goes beyond the sheet's last (the whole-part reader
  // then says so); the error of onRow stops the reading.
  Result<bool> give(std::vector<PieceRow>& rows) {
    for (auto& row : rows) {
      const uint64_t number = row.number > lastRow_ ? row.number : lastRow_ + 1;
      if (number > kMaxRows) return false;
      lastRow_ = number;
      if (row.cells.empty()) continue;  // given only when a later row has cells
      while (given_ + 1 < number) {
        std::vector<std::string> empty;
        TF_TRY(onRow_(empty));
        ++given_;
      }
      TF_TRY(onRow_(row.cells));
      given_ = number;
    }
    return true;
  }
  uint64_t given() const { return given_; }

 private:
  const Workbook::RowFn& onRow_;
  uint64_t lastRow_ = 0, given_ = 0;
};

// Pieces of the content of sheetData parsed on threads of their own, their
// rows taken back in order.
class PieceParsers {
 public:
  PieceParsers(const PieceParser& parse, int depth, size_t threads) : parse_(parse), depth_(depth) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }
  ~PieceParsers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  // Pieces handed over and not yet taken back.
  size_t waiting() const { return added_ - taken_; }
  void add(std::string bytes) {
    std::lock_guard lock(mutex_);
    jobs_.push_back({added_++, std::move(bytes)});
    changed_.notify_all();
  }
  // The rows of the next piece in order, or none when it failed to parse.
  std::optional<std::vector<PieceRow>> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_.contains(taken_); });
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
      changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
      if (stopping_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      auto rows = parse_(job.bytes, depth_);
      lock.lock();
      done_.emplace(job.index, std::move(rows));
      changed_.notify_all();
    }
  }

  const PieceParser& parse_;
  const int depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::map<size_t, std::optional<std::vector<PieceRow>>> done_;
  size_t added_ = 0, taken_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// At most this much waits for a place to cut.
constexpr size_t kMostUncut = size_t{8} << 20;

// What the whole-part reader sees before sheetData's content and after it:
// the reading ends at sheetData's end, as there.
class FrameReader : public XmlPartReader {
 public:
  void onStart(std::string_view name, const char**) override {
    inSheetData_ = inSheetData_ || name == "sheetData";
  }
  void onEnd(std::string_view name) override {
    if (inSheetData_ && name == "sheetData") finish();
  }

 private:
  bool inSheetData_ = false;
};

}  // namespace

Result<InPieces> readInPieces(zip_t* archive, const std::string& part, const std::string& sheetName,
                              const Workbook::RowFn& onRow, const PieceParser& parse,
                              size_t pieceBytes, size_t threads, uint64_t& given) {
  auto stream = XmlPartStream::open(archive, part, kMaxLargePartBytes);
  if (!stream) return InPieces::kReadWhole;
  FrameReader main;
  std::optional<XmlFeed> feed;
  std::optional<PieceParsers> pieces;
  XmlContentSplitter splitter("sheetData");
  RowNumbering numbering(onRow);
  std::string text;  // arrived and not yet handed on
  bool afterContent = false;
  auto giveNext = [&]() -> Result<bool> {
    auto rows = pieces->take();
    if (!rows) return false;
    auto gave = numbering.give(*rows);
    given = numbering.given();
    return gave;
  };
  for (;;) {
    auto chunk = stream->next();
    if (!chunk || chunk->utf16) return InPieces::kReadWhole;
    if (!feed) {
      auto created = XmlFeed::create(main, false);
      if (!created) return InPieces::kReadWhole;
      feed = std::move(*created);
    }
    text.append(chunk->bytes);
    const bool last = chunk->last;
    stream->recycle(std::move(chunk->bytes));
    if (afterContent) {
      if (!feed->feed(part, text, last)) return InPieces::kReadWhole;
      text.clear();
    }
    while (!afterContent) {
      auto found = splitter.next(text);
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
    if (last || text.size() > kMostUncut) return InPieces::kReadWhole;
  }
  // The rest is read all the same: libzip checks the checksum at the end.
  auto drained = stream->drain();
  if (!drained) return fail("cannot read sheet \"" + sheetName + "\": " + drained.error().message);
  return InPieces::kRead;
}

// The threads that parse pieces of a sheet: a few, and one core left to the
// thread that cuts and gives the rows (and to the inserts behind it).
size_t pieceThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores > 2 ? cores - 2 : 1, 1, 3);
}

}  // namespace tf::xlsx
