#include "xlsx/shared_strings.h"

#include <algorithm>

#include "xlsx/content_pieces.h"
#include "xlsx/ooxml_escape.h"
#include "xlsx/xml_part.h"

namespace tf::xlsx {

namespace {

constexpr size_t kMaxTextBytes = size_t{32} << 20;
// The fewest bytes a sheet spends on a cell that points to a shared
// string: <c t="s"><v>0</v></c>.
constexpr uint64_t kMinStringCellBytes = 21;
// Headroom for small workbooks, whatever their sheets hold.
constexpr uint64_t kSpareEntries = 4096;
constexpr uint64_t kSparePartBytes = uint64_t{32} << 20;
// A shared string may be much longer than the cell that points to it.
constexpr uint64_t kPartBytesPerSheetByte = 16;

}  // namespace

class SharedStringsReader : public XmlPartReader {
 public:
  SharedStringsReader(SharedStrings& strings, uint64_t maxEntries)
      : strings_(strings), maxEntries_(maxEntries) {}

  void onStart(std::string_view name, const char**) override {
    if (name == "si") {
      if (strings_.size() >= maxEntries_)
        return fail("more shared strings than the sheets have cells (" +
                    std::to_string(maxEntries_) + ")");
      inItem_ = true;
      text_.clear();
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && inItem_ && phonetic_ == 0) {
      collecting_ = true;
    }
  }
  void onEnd(std::string_view name) override {
    if (name == "t") {
      collecting_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "si" && inItem_) {
      inItem_ = false;
      decodeOoxmlEscapes(text_);
      strings_.add(text_);
    }
  }
  void onText(std::string_view text) override {
    if (!collecting_) return;
    if (text_.size() + text.size() > kMaxTextBytes)
      return fail("a shared string longer than " + std::to_string(kMaxTextBytes >> 20) + " MB");
    text_.append(text);
  }

 private:
  SharedStrings& strings_;
  uint64_t maxEntries_;
  std::string text_;
  bool inItem_ = false, collecting_ = false;
  int phonetic_ = 0;
};

SharedStrings::Limits SharedStrings::Limits::forSheets(uint64_t sheetBytes) {
  return {std::min(kMaxLargePartBytes, kSparePartBytes + sheetBytes * kPartBytesPerSheetByte),
          kSpareEntries + sheetBytes / kMinStringCellBytes};
}

void SharedStrings::add(std::string_view text) {
  if (count_++ % kMarkEvery == 0) marks_.push_back(static_cast<uint32_t>(pool_.size()));
  auto length = static_cast<uint32_t>(text.size());
  for (; length >= 0x80; length >>= 7) pool_.push_back(static_cast<char>(0x80 | (length & 0x7F)));
  pool_.push_back(static_cast<char>(length));
  pool_.append(text);
}

bool SharedStrings::append(const SharedStrings& piece, uint64_t maxEntries) {
  if (count_ + piece.count_ > maxEntries) return false;
  const auto base = static_cast<uint32_t>(pool_.size());
  const char* p = piece.pool_.data();
  for (size_t i = 0; i < piece.count_; ++i) {
    if (count_++ % kMarkEvery == 0)
      marks_.push_back(base + static_cast<uint32_t>(p - piece.pool_.data()));
    const uint32_t length = lengthAt(p);
    p += length;
  }
  pool_ += piece.pool_;
  return true;
}

void SharedStrings::shrinkToFit() {
  pool_.shrink_to_fit();
  marks_.shrink_to_fit();
}

Result<SharedStrings> SharedStrings::read(zip_t* archive, const std::string& part, Limits limits,
                                          const Workbook::Pieces& pieces) {
  // A text and its length take no more room in the pool than its item in
  // the part (at least "<si/>"; a length takes at most four bytes), so the
  // part's size bounds the pool; offsets are 32 bits.
  static_assert(kMaxLargePartBytes < (uint64_t{1} << 32));
  const uint64_t size = declaredPartSize(archive, part);
  if (size >= pieces.from && size <= limits.maxPartBytes) {
    // Room for the largest pool the part can make, taken at once: a pool
    // that grew by doubling held its old and its new copy at each step,
    // and shrinking it at the end copied it once more. The room beyond
    // what the texts fill is never touched, so the system gives it no
    // memory.
    SharedStrings strings;
    strings.pool_.reserve(size);
    // A piece parses inside an element of its own at the depth of sst.
    const PieceParsers<SharedStrings>::Parse parse =
        [&](std::string_view bytes, int depth) -> std::optional<SharedStrings> {
      SharedStrings piece;
      SharedStringsReader reader(piece, limits.maxEntries);
      if (!parsePiece(reader, part, bytes, depth)) return std::nullopt;
      return piece;
    };
    // More strings than allowed: the whole part read says so.
    const std::function<Result<bool>(SharedStrings&)> give = [&](SharedStrings& piece) {
      return Result<bool>(strings.append(piece, limits.maxEntries));
    };
    // Nothing was handed on, so whatever goes wrong (damage found after
    // the content too) is read again whole, which reports it as it always
    // has.
    auto read = readContentInPieces<SharedStrings>(archive, part, "sst", "the shared strings",
                                                   limits.maxPartBytes, pieces.bytes, parse, give);
    if (read && *read == InPieces::kRead) {
      strings.marks_.shrink_to_fit();
      return strings;
    }
  }
  // The whole part on this thread.
  SharedStrings strings;
  SharedStringsReader reader(strings, limits.maxEntries);
  TF_TRY(readXmlPart(archive, part, reader, limits.maxPartBytes));
  strings.shrinkToFit();
  return strings;
}

}  // namespace tf::xlsx
