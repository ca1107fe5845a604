#include "xlsx/writer.h"

#include <zip.h>

#include <cstdio>

#include "util/strings.h"
#include "xlsx/ooxml_escape.h"
#include "xlsx/sheet_limits.h"
#include "xlsx/xml_part.h"
#include "xlsx/xml_repair.h"

namespace tf::xlsx {

namespace {

constexpr size_t kMaxCellCharacters = 32767;
constexpr size_t kMaxSheetNameCharacters = 31;
// Sheet XML collects in memory up to this size, then goes to the temporary file.
constexpr size_t kFlushBytes = 1 << 20;
// The sheet is nearly all markup that repeats from row to row: the fastest
// deflate level makes it almost as small as the default level does, in a
// third of the time.
constexpr zip_uint32_t kSheetCompressionLevel = 1;

// Leaves worksheet and sheetData open: the rows follow directly and kSheetTail closes both. Head
// and tail with no row between them still form a complete sheet.
constexpr const char* kSheetHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)";
constexpr const char* kSheetTail =
    R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" )"
    R"(header="0.3" footer="0.3"/></worksheet>)";

// The general type for "xml" is too vague for the workbook, sheet and styles, so each has an
// Override. Their paths must match the names under which save() adds the parts.
constexpr const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" )"
    R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

constexpr const char* kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="xl/workbook.xml"/></Relationships>)";

// Targets are relative to the folder xl/. rId1 is the id by which the sheet element written in
// save() finds its sheet, so the two must change together.
constexpr const char* kWorkbookRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" )"
    R"(Target="styles.xml"/></Relationships>)";

// Cells are written without a style index and so use entry 0 of cellXfs. Spreadsheet programs
// reserve the first two fills for "none" and "gray125", which is why both are here though no cell
// uses a pattern.
constexpr const char* kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// Counts the bytes that do not continue a UTF-8 sequence (continuation bytes have the form
// 10xxxxxx), so the two bytes of "é", C3 A9, count as one character.
size_t countCharacters(std::string_view utf8) {
  size_t count = 0;
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

// Appends the letters for a zero-based column. The digits run from 1 to 26 with no zero, hence the
// c - 1 in each step. Column 26 starts with c = 27: 26 % 26 gives A, c becomes 26 / 26 = 1, which
// gives A again, so the name is AA. Column 25 gives Z.
void appendColumnName(std::string& out, size_t column) {
  char letters[4];
  int n = 0;
  // The last letter comes out first, so the letters are stored and then appended backwards.
  for (size_t c = column + 1; c > 0; c = (c - 1) / 26) letters[n++] = char('A' + (c - 1) % 26);
  while (n > 0) out += letters[--n];
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The test for an empty name has to stay first, because front() and back() further down need at
// least one character.
Result<void> checkSheetName(const std::string& name) {
  if (name.empty()) return fail("the sheet name is empty");
  if (countCharacters(name) > kMaxSheetNameCharacters)
    return fail("the sheet name is longer than 31 characters");
  // These characters are all ASCII, so the byte search cannot hit the middle of a multi-byte
  // character.
  if (name.find_first_of("[]:*?/\\") != std::string::npos)
    return fail("the sheet name contains one of the characters []:*?/\\");
  if (name.front() == '\'' || name.back() == '\'')
    return fail("the sheet name starts or ends with an apostrophe");
  return {};
}

}  // namespace

// The sheet's XML goes to an anonymous temporary file as rows come; saving
// packs it with the workbook's small parts. The archive library writes the
// workbook to a temporary file beside the target and moves it over the
// target only when it is complete, so a failed save leaves an earlier file
// whole and an unsaved workbook leaves nothing.
struct SheetWriter::State {
  // Owned here until save() hands it to the archive's source, then null.
  std::FILE* sheetFile = nullptr;
  std::string path;
  std::string sheetName;
  // Sheet XML that has not been written to sheetFile yet. It is flushed between rows, so a row
  // under construction lies here whole.
  std::string pending;
  // Each cell is fed as a complete stream, so no bytes are held back from one cell to the next.
  XmlTextRepair repair;
  std::string cell;
  // Zero-based; the row number in the XML is one more.
  size_t nextRow = 0;
  bool saved = false;

  // A file from tmpfile() is removed when it is closed, so this also discards the rows of an
  // unsaved workbook.
  ~State() {
    if (sheetFile) std::fclose(sheetFile);
  }

  // The bytes may still sit in the C library's own buffer afterwards; save() empties that with
  // fflush.
  Result<void> flush() {
    if (!pending.empty() &&
        std::fwrite(pending.data(), 1, pending.size(), sheetFile) != pending.size())
      return fail("cannot write the sheet's temporary file");
    pending.clear();
    return {};
  }
};

SheetWriter::SheetWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete State to
// delete it. A moved-from writer has no state, so neither writeRow nor save may be called on it.
SheetWriter::SheetWriter(SheetWriter&&) noexcept = default;
SheetWriter& SheetWriter::operator=(SheetWriter&&) noexcept = default;
SheetWriter::~SheetWriter() = default;

// The name is checked before the temporary file is made. The path is merely stored, so a target
// that cannot be written shows up in save(), not here.
Result<SheetWriter> SheetWriter::create(const std::string& path, const std::string& sheetName) {
  TF_TRY(checkSheetName(sheetName));
  auto state = std::make_unique<State>();
  state->path = path;
  state->sheetName = sheetName;
  state->sheetFile = std::tmpfile();
  if (!state->sheetFile) return fail("cannot create the sheet's temporary file");
  // The buffer is flushed after a complete row and can therefore pass kFlushBytes by most of a
  // row; the extra 64 KB spares ordinary rows a reallocation.
  state->pending.reserve(kFlushBytes + 64 * 1024);
  state->pending += kSheetHead;
  return SheetWriter(std::move(state));
}

// The limits are checked before anything changes. An empty span is accepted: it writes a row
// element without cells and takes up a row number.
Result<void> SheetWriter::writeRow(std::span<const std::string_view> cells) {
  State& s = *state_;
  if (s.saved) return fail("the workbook is already saved");
  if (s.nextRow >= kMaxRows) return fail("the sheet is full: 1048576 rows");
  if (cells.size() > kMaxColumns) return fail("the row has more than 16384 cells");
  // Where to cut the buffer back if a cell is refused. The offset stays valid because no flush
  // happens inside a row.
  const size_t rowStart = s.pending.size();
  const std::string rowNumber = std::to_string(s.nextRow + 1);
  s.pending += "<row r=\"";
  s.pending += rowNumber;
  s.pending += "\">";
  for (size_t column = 0; column < cells.size(); ++column) {
    // An empty cell is left out. The cells after it keep their place because each carries its own
    // reference: "a", "", "b" in the first row become A1 and C1.
    if (cells[column].empty()) continue;
    // The view from feed() lasts until the next call and may point at the caller's bytes, so it is
    // copied before it is changed.
    s.cell.assign(s.repair.feed(cells[column], true));
    // Runs before the loop below, so that the escapes which that loop inserts do not pass through
    // it.
    protectOoxmlEscapes(s.cell);
    // Any XML reader folds a carriage return into a line feed; the
    // workbook's own "_x000D_" keeps it.
    for (size_t at = s.cell.find('\r'); at != std::string::npos; at = s.cell.find('\r', at))
      s.cell.replace(at, 1, "_x000D_");
    // Counts the text as it is stored, escapes included: a carriage return has become "_x000D_" by
    // now and counts as seven characters.
    if (countCharacters(s.cell) > kMaxCellCharacters) {
      // Removes the half-built row. nextRow has not moved yet, so the next call writes under the
      // same number.
      s.pending.resize(rowStart);
      return fail("a cell holds more than 32767 characters");
    }
    s.pending += "<c r=\"";
    appendColumnName(s.pending, column);
    s.pending += rowNumber;
    s.pending += "\" t=\"inlineStr\"><is>";
    // Without xml:space="preserve" a reader may drop white space at the ends of the text.
    s.pending +=
        isSpace(s.cell.front()) || isSpace(s.cell.back()) ? "<t xml:space=\"preserve\">" : "<t>";
    appendMarkupEscaped(s.pending, s.cell);
    s.pending += "</t></is></c>";
  }
  s.pending += "</row>";
  ++s.nextRow;
  if (s.pending.size() >= kFlushBytes) return s.flush();
  return {};
}

// Completes the sheet's XML, then assembles the archive; the target file changes when zip_close
// succeeds.
Result<void> SheetWriter::save() {
  State& s = *state_;
  if (s.saved) return fail("the workbook is already saved");
  // Set before the first step that can fail: a second attempt would append the tail again to a
  // sheet that may already have it.
  s.saved = true;
  s.pending += kSheetTail;
  TF_TRY(s.flush());
  // A full disk may show up only when the C library empties its buffer, so the result of fflush
  // counts as a write result.
  if (std::fflush(s.sheetFile) != 0 || std::fseek(s.sheetFile, 0, SEEK_SET) != 0)
    return fail("cannot write the sheet's temporary file");

  std::string workbook =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<bookViews><workbookView/></bookViews><sheets><sheet name=")";
  appendMarkupEscaped(workbook, s.sheetName);
  workbook += R"(" sheetId="1" r:id="rId1"/></sheets></workbook>)";

  int openError = 0;
  // ZIP_TRUNCATE ignores the contents of an existing file. Without an archive there is no
  // zip_strerror, so the message comes from openError.
  zip_t* archive = zip_open(s.path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
  if (!archive) return fail("cannot save " + s.path + ": " + zipErrorText(openError));
  // The message is built before zip_discard, which frees the archive together with its error text.
  auto failed = [&]() -> Result<void> {
    std::string message = "cannot save " + s.path + ": " + zip_strerror(archive);
    zip_discard(archive);
    return fail(message);
  };
  struct Part {
    const char* name;
    std::string_view text;
  };
  const Part parts[] = {{"[Content_Types].xml", kContentTypes},
                        {"_rels/.rels", kPackageRelationships},
                        {"xl/workbook.xml", workbook},
                        {"xl/_rels/workbook.xml.rels", kWorkbookRelationships},
                        {"xl/styles.xml", kStyles}};
  for (const Part& part : parts) {
    // The archive copies nothing until it is closed; `workbook` lives until then.
    zip_source_t* source = zip_source_buffer(archive, part.text.data(), part.text.size(), 0);
    // zip_file_add takes over the source only when it succeeds; after a failure the source is
    // still ours to free.
    if (!source || zip_file_add(archive, part.name, source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      return failed();
    }
  }
  // The source owns the sheet's file from here on and closes it.
  zip_source_t* sheet = zip_source_filep(archive, s.sheetFile, 0, -1);
  // The file still belongs to State after this failure, and its destructor closes it.
  if (!sheet) return failed();
  // Cleared before the next call that can fail, or ~State would close the file a second time.
  s.sheetFile = nullptr;
  zip_int64_t index = zip_file_add(archive, "xl/worksheets/sheet1.xml", sheet, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(sheet);
    return failed();
  }
  if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               kSheetCompressionLevel) < 0)
    return failed();
  // Compression and writing happen here, so read and disk errors surface now. A failed close
  // leaves the archive open, and failed() discards it.
  if (zip_close(archive) < 0) return failed();
  return {};
}

}  // namespace tf::xlsx
