#include "xlsx/xml_part.h"

#include <expat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "xlsx/xml_repair.h"

namespace tf::xlsx {

namespace {

constexpr int kMaxDepth = 256;
constexpr size_t kMaxTagBytes = size_t{4} << 20;
constexpr size_t kChunkBytes = size_t{64} << 10;
// Workbook XML packs about 2 to 10 times; deflate reaches about 1000 times
// on repeated text. Parts above kBombFloorBytes packed tighter than
// kMaxPackRatio are refused.
constexpr uint64_t kMaxPackRatio = 200;
// Smaller parts are exempt from the ratio, since a short repetitive part can pack very tightly and
// costs little to unpack.
constexpr uint64_t kBombFloorBytes = uint64_t{16} << 20;

// Rounds up, so a size just over a limit does not print as the limit itself: 256 MB and one byte
// gives "257 MB".
std::string megabytes(uint64_t bytes) {
  return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB";
}

// The name after its namespace prefix, in one pass over the text.
std::string_view localName(const char* name) {
  const char* start = name;
  const char* p = name;
  for (; *p != '\0'; ++p)
    if (*p == ':') start = p + 1;
  return std::string_view(start, static_cast<size_t>(p - start));
}

}  // namespace

// Frees an Expat parser. Named outside the file-local namespace because
// XmlFeed::Parser holds one.
struct ExpatParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

class XmlPartParser {
 public:
  static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reader = *static_cast<XmlPartReader*>(data);
    // Counts the element before testing, so level 257 is the first refused, and onStart does not
    // see it.
    if (++reader.depth_ > kMaxDepth) {
      reader.fail("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
      return;
    }
    reader.onStart(localName(name), attributes);
  }
  static void end(void* data, const XML_Char* name) {
    auto& reader = *static_cast<XmlPartReader*>(data);
    --reader.depth_;
    reader.onEnd(localName(name));
  }
  // Expat may split one run of text over several calls, for instance at a chunk's end, so a reader
  // has to join the pieces.
  static void text(void* data, const XML_Char* s, int length) {
    static_cast<XmlPartReader*>(data)->onText(std::string_view(s, length));
  }
  // Stopping at the start of the declaration means that no entity inside it gets defined.
  static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<XmlPartReader*>(data)->fail(
        "a document type declaration, which workbooks never have");
  }

  static std::unique_ptr<XML_ParserStruct, ExpatParserFree> create(XmlPartReader& reader,
                                                                   bool utf16, int depth) {
    std::unique_ptr<XML_ParserStruct, ExpatParserFree> parser(
        XML_ParserCreate(utf16 ? nullptr : "UTF-8"));
    if (!parser) return parser;
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), start, end);
    XML_SetCharacterDataHandler(parser.get(), text);
    XML_SetStartDoctypeDeclHandler(parser.get(), doctype);
    reader.parser_ = parser.get();
    reader.error_.reset();
    reader.finished_ = false;
    reader.depth_ = depth;
    return parser;
  }

  // Feeds one chunk; an error ends the part.
  static Result<void> parse(XML_Parser parser, XmlPartReader& reader, const std::string& partName,
                            std::string_view bytes, bool last) {
    // The cast to int fits: a chunk is 64 KB and repair makes at most three bytes out of one.
    if (XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), last) != XML_STATUS_ERROR)
      return {};
    // A stop requested by the reader also makes XML_Parse report an error. The flags are therefore
    // asked first, the failure before the finish, and what remains is a real syntax error.
    if (reader.error_) return fail(partName + ": " + *reader.error_);
    if (reader.finished_) return {};
    return fail(partName + ": " + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser)));
  }

  static bool finished(const XmlPartReader& reader) { return reader.finished_; }
  static int depth(const XmlPartReader& reader) { return reader.depth_; }
};

// Expat passes names and values in turn, ended by a null. The first match wins, and since prefixes
// are dropped, "id" also finds "r:id".
const char* XmlPartReader::attribute(const char** attributes, std::string_view name) {
  for (; attributes[0] != nullptr; attributes += 2)
    if (localName(attributes[0]) == name) return attributes[1];
  return nullptr;
}

// Keeps the first message, because expat may still make a callback after the stop. XML_FALSE makes
// the stop final.
void XmlPartReader::fail(std::string message) {
  if (!error_) error_ = std::move(message);
  XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void XmlPartReader::finish() {
  finished_ = true;
  XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

bool hasPart(zip_t* archive, const std::string& partName) {
  return zip_name_locate(archive, partName.c_str(), ZIP_FL_NOCASE) >= 0;
}

// The result is also 0 when the archive gives no size, so 0 alone does not prove that the part is
// missing.
uint64_t declaredPartSize(zip_t* archive, const std::string& partName) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive, partName.c_str(), ZIP_FL_NOCASE, &stat) != 0) return 0;
  return (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
}

// The part's bytes, decompressed, checked against the archive and repaired
// into UTF-8 on a thread of its own while the caller parses the chunks read
// before: a few chunks ahead, never more.
class XmlPartStream::Chunks {
 public:
  Chunks(zip_file_t* file, const std::string& partName, std::optional<uint64_t> declared)
      : file_(file), partName_(partName), declared_(declared), spare_(kAhead + 2) {
    // Taken here, on the caller's thread, and passed to and fro: the reading
    // thread allocates nothing of its own.
    for (auto& bytes : spare_) bytes.reserve(kChunkBytes + 4096);
    thread_ = std::thread([this] { run(); });
  }
  ~Chunks() {
    stop();
    thread_.join();
  }

  // The next chunk in order, or the failure that ended the reading there.
  Result<Chunk> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || failure_ || done_; });
    if (ready_.empty()) {
      if (failure_) return std::unexpected(*failure_);
      return fail("cannot read " + partName_ + ": the part ended early");
    }
    Chunk chunk = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return chunk;
  }
  // Gives the bytes of a chunk parsed back, for a later chunk.
  void recycle(std::string bytes) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(bytes));
  }
  // The parser has what it needs: the rest is read only for the archive's
  // checks. Gives their outcome.
  Result<void> drain() {
    std::unique_lock lock(mutex_);
    draining_ = true;
    ready_.clear();
    changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || done_; });
    if (failure_) return std::unexpected(*failure_);
    return {};
  }
  // The parser failed: the reading stops.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr size_t kAhead = 4;

  void run() {
    auto read = readAll();
    std::lock_guard lock(mutex_);
    if (!read) failure_ = read.error();
    done_ = true;
    changed_.notify_all();
  }

  Result<void> readAll() {
    std::vector<char> buffer(kChunkBytes);
    XmlTextRepair repair;
    bool first = true, utf16 = false;
    zip_uint64_t total = 0;
    bool inTag = false;
    size_t tagBytes = 0;
    for (;;) {
      zip_int64_t n = zip_fread(file_, buffer.data(), buffer.size());
      if (n < 0)
        return fail("cannot read " + partName_ + ": " + zip_file_strerror(file_) +
                    " (damaged archive)");
      total += static_cast<zip_uint64_t>(n);
      if (declared_ && (total > *declared_ || (n == 0 && total < *declared_)))
        return fail("cannot read " + partName_ + ": the part is " +
                    (total > *declared_ ? "larger" : "smaller") +
                    " than the archive says (damaged archive)");
      const bool last = n == 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_.size() < kAhead || draining_ || stopped_; });
        if (stopped_) return {};
        if (draining_) {
          if (last) return {};
          continue;
        }
      }
      std::string_view chunk(buffer.data(), static_cast<size_t>(n));
      if (first) utf16 = chunk.starts_with("\xFF\xFE") || chunk.starts_with("\xFE\xFF");
      first = false;
      std::string_view bytes = utf16 ? chunk : repair.feed(chunk, last);
      // The parser holds a tag (or comment) whole until its end, and parses
      // it again with every chunk, so long tags are refused early.
      size_t open = bytes.rfind('<'), close = bytes.rfind('>');
      if (open != std::string_view::npos && (close == std::string_view::npos || open > close)) {
        inTag = true;
        tagBytes = bytes.size() - open;
      } else if (close != std::string_view::npos) {
        inTag = false;
        tagBytes = 0;
      } else if (inTag) {
        tagBytes += bytes.size();
      }
      if (tagBytes > kMaxTagBytes)
        return fail(partName_ + ": a tag longer than " + std::to_string(kMaxTagBytes >> 20) +
                    " MB");
      {
        std::lock_guard lock(mutex_);
        std::string copy;
        if (!spare_.empty()) {
          copy = std::move(spare_.back());
          spare_.pop_back();
        }
        copy.assign(bytes);
        ready_.push_back(Chunk{std::move(copy), last, utf16});
        changed_.notify_all();
      }
      if (last) return {};
    }
  }

  zip_file_t* const file_;
  const std::string partName_;
  const std::optional<uint64_t> declared_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> ready_;
  std::vector<std::string> spare_;
  std::optional<Error> failure_;
  bool done_ = false, draining_ = false, stopped_ = false;
  std::thread thread_;  // started once everything above is ready
};

Result<XmlPartStream> XmlPartStream::open(zip_t* archive, const std::string& partName,
                                          uint64_t maxBytes) {
  zip_int64_t index = zip_name_locate(archive, partName.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return fail("the workbook has no part " + partName);
  zip_stat_t stat;
  zip_stat_init(&stat);
  bool sizeKnown = zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
  if (sizeKnown && stat.size > maxBytes)
    return fail(partName + " unpacks to " + megabytes(stat.size) +
                ", more than a participant workbook needs (at most " + megabytes(maxBytes) + ")");
  if (sizeKnown && (stat.valid & ZIP_STAT_COMP_SIZE) && stat.size > kBombFloorBytes &&
      stat.size / kMaxPackRatio > stat.comp_size)
    return fail(partName + " unpacks " +
                std::to_string(stat.size / std::max<uint64_t>(stat.comp_size, 1)) +
                " times larger than it is packed, as no workbook does (a zip bomb)");
  XmlPartStream stream;
  stream.file_.reset(zip_fopen_index(archive, index, 0));
  if (!stream.file_) return fail("cannot read " + partName + ": " + zip_strerror(archive));
  stream.chunks_ = std::make_unique<Chunks>(
      stream.file_.get(), partName, sizeKnown ? std::optional<uint64_t>(stat.size) : std::nullopt);
  return stream;
}

XmlPartStream::XmlPartStream() = default;
XmlPartStream::XmlPartStream(XmlPartStream&&) noexcept = default;
XmlPartStream::~XmlPartStream() {
  chunks_.reset();  // its thread ends before the file closes
}

void XmlPartStream::FileCloser::operator()(zip_file_t* file) const {
  zip_fclose(file);
}

Result<XmlPartStream::Chunk> XmlPartStream::next() {
  return chunks_->next();
}
void XmlPartStream::recycle(std::string bytes) {
  chunks_->recycle(std::move(bytes));
}
Result<void> XmlPartStream::drain() {
  return chunks_->drain();
}

struct XmlFeed::Parser {
  std::unique_ptr<XML_ParserStruct, ExpatParserFree> parser;
};

Result<XmlFeed> XmlFeed::create(XmlPartReader& reader, bool utf16, int depth) {
  XmlFeed feed(reader);
  feed.parser_ = std::make_unique<Parser>();
  feed.parser_->parser = XmlPartParser::create(reader, utf16, depth);
  if (!feed.parser_->parser) return fail("out of memory for the XML parser");
  return feed;
}

XmlFeed::XmlFeed(XmlPartReader& reader) : reader_(&reader) {}
XmlFeed::XmlFeed(XmlFeed&&) noexcept = default;
XmlFeed& XmlFeed::operator=(XmlFeed&&) noexcept = default;
XmlFeed::~XmlFeed() = default;

Result<void> XmlFeed::feed(const std::string& partName, std::string_view bytes, bool last) {
  return XmlPartParser::parse(parser_->parser.get(), *reader_, partName, bytes, last);
}

bool XmlFeed::finished() const {
  return XmlPartParser::finished(*reader_);
}

int XmlFeed::depth() const {
  return XmlPartParser::depth(*reader_);
}

Result<void> readXmlPart(zip_t* archive, const std::string& partName, XmlPartReader& reader,
                         uint64_t maxBytes) {
  auto stream = TF_TRY(XmlPartStream::open(archive, partName, maxBytes));
  std::optional<XmlFeed> feed;
  for (;;) {
    auto chunk = TF_TRY(stream.next());
    if (!feed) feed = TF_TRY(XmlFeed::create(reader, chunk.utf16));
    // A parser that failed ends the reading; the stream, going out of scope,
    // stops its reader.
    if (auto parsed = feed->feed(partName, chunk.bytes, chunk.last); !parsed) return parsed;
    if (chunk.last) return {};
    stream.recycle(std::move(chunk.bytes));
    // The rest is read all the same: libzip checks the checksum at the end.
    if (feed->finished()) return stream.drain();
  }
}

// The text belongs to the error object, so it is copied before zip_error_fini releases it.
std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace tf::xlsx
