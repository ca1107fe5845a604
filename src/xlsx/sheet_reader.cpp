#include "xlsx/sheet_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "util/strings.h"
#include "xlsx/ooxml_escape.h"
#include "xlsx/serial_date.h"
#include "xlsx/sheet_pieces.h"
#include "xlsx/xml_part.h"

namespace tf::xlsx {

namespace {

constexpr size_t kMaxCellBytes = size_t{32} << 20;
constexpr size_t kMaxRowBytes = size_t{256} << 20;

enum class CellType : uint8_t {
  Number,
  SharedString,
  InlineString,
  FormulaString,
  Bool,
  Error,
  Date
};

CellType cellType(const char* t) {
  if (t == nullptr) return CellType::Number;
  std::string_view type(t);
  if (type == "s") return CellType::SharedString;
  if (type == "n") return CellType::Number;
  if (type == "inlineStr") return CellType::InlineString;
  if (type == "b") return CellType::Bool;
  if (type == "e") return CellType::Error;
  if (type == "d") return CellType::Date;
  return CellType::FormulaString;  // "str", and anything unknown shown as written
}

// A whole decimal number, or 0.
uint64_t parseCount(const char* text) {
  uint64_t value = 0;
  if (text == nullptr) return 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  // Text after the digits or a number beyond 64 bits also gives 0, which startRow takes as "no row
  // number" and endCell as style 0.
  return ec == std::errc() && *end == '\0' ? value : 0;
}

// The column (1 for A) of a cell reference such as "AB12"; 0 when the text
// starts with no letter, beyond kMaxColumns when the letters go beyond XFD.
uint32_t columnOf(const char* ref) {
  uint32_t column = 0;
  for (const char* p = ref;; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') break;
    // Letters count in base 26 without a zero digit: "AB" is 1 * 26 + 2 = 28. Returning at the
    // limit keeps a long run of letters from overflowing.
    column = column * 26 + static_cast<uint32_t>(c - 'A' + 1);
    if (column > kMaxColumns) return kMaxColumns + 1;
  }
  return column;
}

const NumberFormat& isoDateFormat() {
  static const NumberFormat format("yyyy-mm-dd");
  return format;
}
const NumberFormat& isoDateTimeFormat() {
  static const NumberFormat format("yyyy-mm-dd hh:mm:ss");
  return format;
}

class SheetReader : public XmlPartReader {
 public:
  // Reads a whole sheet part and gives its rows.
  SheetReader(const SheetContext& context, const Workbook::RowFn& onRow)
      : context_(context), onRow_(&onRow) {}
  // Reads a piece of the content of sheetData (see readInPieces), keeping
  // its rows as they come, unnumbered.
  SheetReader(const SheetContext& context, std::vector<PieceRow>& pieceRows)
      : context_(context), pieceRows_(&pieceRows), inSheetData_(true) {}

  std::optional<Error> rowError;

  void onStart(std::string_view name, const char** attributes) override {
    if (!inSheetData_) {
      inSheetData_ = name == "sheetData";
      return;
    }
    if (pieceRows_ && name == "sheetData") return fail("sheetData inside sheetData");
    if (name == "c") {
      startCell(attributes);
    } else if (name == "v") {
      collecting_ = inCell_;
    } else if (name == "row") {
      startRow(attributes);
    } else if (name == "is") {
      inInline_ = inCell_;
    } else if (name == "t") {
      collecting_ = inInline_ && phonetic_ == 0;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }

  void onEnd(std::string_view name) override {
    if (!inSheetData_) return;
    if (name == "c") {
      endCell();
    } else if (name == "v" || name == "t") {
      collecting_ = false;
    } else if (name == "row") {
      endRow();
    } else if (name == "is") {
      inInline_ = false;
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "sheetData") {
      if (pieceRows_) return fail("sheetData inside sheetData");
      finish();  // what follows (merged cells, print settings) is not needed
    }
  }

  void onText(std::string_view text) override {
    if (!collecting_) return;
    if (value_.size() + text.size() > kMaxCellBytes)
      return fail("a cell longer than " + std::to_string(kMaxCellBytes >> 20) + " MB");
    value_.append(text);
  }

 private:
  void startRow(const char** attributes) {
    uint64_t number = 0;
    for (; attributes[0] != nullptr; attributes += 2)
      if (attributes[0][0] == 'r' && attributes[0][1] == '\0') number = parseCount(attributes[1]);
    if (pieceRows_) {
      rowNumber_ = number;  // numbered where the pieces are put together
    } else {
      rowNumber_ = number > lastRow_ ? number : lastRow_ + 1;
      if (rowNumber_ > kMaxRows) return fail("a row beyond row " + std::to_string(kMaxRows));
    }
    inRow_ = true;
    nextColumn_ = 0;
    rowBytes_ = 0;
  }

  void startCell(const char** attributes) {
    if (!inRow_) return;
    const char *ref = nullptr, *type = nullptr, *style = nullptr;
    for (; attributes[0] != nullptr; attributes += 2) {  // the cell's attributes have no prefix
      const char* name = attributes[0];
      if (name[0] == '\0' || name[1] != '\0') continue;
      if (name[0] == 'r') ref = attributes[1];
      if (name[0] == 't') type = attributes[1];
      if (name[0] == 's') style = attributes[1];
    }
    uint32_t column = ref ? columnOf(ref) : 0;
    // A cell without a usable reference goes right after the previous one. References past XFD
    // come back as 16385, so column_ is 16384 and fails the check below.
    column_ = column == 0 ? nextColumn_ : column - 1;
    if (column_ >= kMaxColumns) return fail("a cell beyond column XFD");
    type_ = cellType(type);
    style_ = parseCount(style);
    value_.clear();
    inCell_ = true;
  }

  void endCell() {
    if (!inCell_) return;
    inCell_ = inInline_ = collecting_ = false;
    nextColumn_ = column_ + 1;
    if (column_ >= cells_.size()) cells_.resize(column_ + 1);
    std::string& out = cells_[column_];
    const NumberFormat& format = context_.formats.forStyle(style_);
    switch (type_) {
      case CellType::Number:
        if (value_.empty()) {
          out.clear();
        } else {
          format.formatNumber(trim(value_), context_.date1904, out);
        }
        break;
      case CellType::SharedString: {
        auto index = parseUint64(trim(value_));
        // SharedStrings::at does not check its index, so this test must come first.
        if (!index || *index >= context_.strings.size())
          return fail("a cell points to shared string \"" + value_ +
                      "\", which the workbook lacks");
        format.formatText(context_.strings.at(*index), out);
        break;
      }
      case CellType::InlineString:
      case CellType::FormulaString:
        // Shared strings were decoded when they were loaded, but these texts come straight from
        // the XML. Decoding twice would turn a literal "_x000D_" into a carriage return.
        decodeOoxmlEscapes(value_);
        format.formatText(value_, out);
        break;
      case CellType::Bool:
        out = value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
        break;
      case CellType::Error:
        out = value_;
        break;
      case CellType::Date:
        formatDate(format, out);
        break;
    }
    // Counts the text shown, not the bytes in the sheet, because many short cells can point to one
    // long shared string. Eight texts of 32 MB just fit; one more byte fails.
    rowBytes_ += out.size();
    if (rowBytes_ > kMaxRowBytes)
      return fail("a row longer than " + std::to_string(kMaxRowBytes >> 20) + " MB");
    if (!out.empty() && column_ + 1 > used_) used_ = column_ + 1;
  }

  // A date cell holds an ISO 8601 text; it is shown through the cell's
  // format like the serial it stands for.
  void formatDate(const NumberFormat& format, std::string& out) {
    auto serial = serialFromIso(value_, context_.date1904);
    // A text that is no valid date, such as "1900-02-29", is shown as written.
    if (!serial) {
      out = value_;
      return;
    }
    // The shortest form that reads back as the same double needs at most 24 characters.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, *serial).ptr;
    // The General format would show 2024-03-05 as 45356, so an ISO format replaces it, with the
    // time only if the serial has a fraction.
    const NumberFormat& shown = !format.isGeneral()              ? format
                                : *serial == std::floor(*serial) ? isoDateFormat()
                                                                 : isoDateTimeFormat();
    shown.formatNumber(std::string_view(text, end - text), context_.date1904, out);
  }

  void endRow() {
    if (!inRow_) return;
    inRow_ = false;
    if (pieceRows_) {
      cells_.resize(used_);
      pieceRows_->push_back({rowNumber_, std::move(cells_)});
      cells_.clear();
      used_ = 0;
      return;
    }
    lastRow_ = rowNumber_;
    if (used_ == 0) return;  // given only when a later row has cells
    while (given_ + 1 < rowNumber_) {
      std::vector<std::string> empty;
      if (!give(empty)) return;
      ++given_;
    }
    cells_.resize(used_);
    give(cells_);
    given_ = rowNumber_;
    for (auto& cell : cells_) cell.clear();
    used_ = 0;
  }

  bool give(std::vector<std::string>& cells) {
    auto result = (*onRow_)(cells);
    if (result) return true;
    rowError = std::move(result).error();
    finish();
    return false;
  }

  const SheetContext& context_;
  const Workbook::RowFn* onRow_ = nullptr;
  std::vector<PieceRow>* pieceRows_ = nullptr;
  bool inSheetData_ = false, inRow_ = false, inCell_ = false, inInline_ = false;
  bool collecting_ = false;
  int phonetic_ = 0;
  uint64_t rowNumber_ = 0, lastRow_ = 0, given_ = 0;
  uint32_t column_ = 0, nextColumn_ = 0, used_ = 0;
  size_t rowBytes_ = 0;
  CellType type_ = CellType::Number;
  uint64_t style_ = 0;
  std::string value_;
  std::vector<std::string> cells_;
};

}  // namespace

Result<void> readSheetRows(zip_t* archive, const std::string& part, const SheetContext& context,
                           const Workbook::RowFn& onRow, const Workbook::Pieces& pieces) {
  uint64_t given = 0;
  if (declaredPartSize(archive, part) >= pieces.from) {
    // A piece parses inside an element of its own at the depth of sheetData.
    const PieceParser parse = [&](std::string_view bytes,
                                  int depth) -> std::optional<std::vector<PieceRow>> {
      std::vector<PieceRow> rows;
      SheetReader reader(context, rows);
      if (!parsePiece(reader, part, bytes, depth)) return std::nullopt;
      return rows;
    };
    auto read = readInPieces(archive, part, context.sheetName, onRow, parse, pieces.bytes, given);
    if (!read) return std::unexpected(read.error());
    if (*read == InPieces::kRead) return {};
  }
  // The whole part on this thread; rows the pieces gave already are not
  // given again.
  uint64_t skipped = 0;
  const Workbook::RowFn rest = [&](std::vector<std::string>& cells) -> Result<void> {
    if (skipped < given) {
      ++skipped;
      return {};
    }
    return onRow(cells);
  };
  SheetReader reader(context, given ? rest : onRow);
  auto result = readXmlPart(archive, part, reader, kMaxLargePartBytes);
  if (reader.rowError) return std::unexpected(std::move(*reader.rowError));
  if (!result)
    return fail("cannot read sheet \"" + context.sheetName + "\": " + result.error().message);
  return {};
}

}  // namespace tf::xlsx
