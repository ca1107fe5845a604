// Workbooks that are odd, damaged or hostile: each gives a clear error or
// the right rows, never a crash or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "read_rows.h"
#include "support/station.h"
#include "test_workbook.h"
#include "util/strings.h"
#include "xlsx/reader.h"

namespace tf::xlsx {
namespace {

using test::Rows;

// The cell carries its text itself, without shared strings, and has no reference, so its column
// follows from its place in the row.
std::string inlineCell(const std::string& text) {
  return "<c t=\"inlineStr\"><is><t>" + test::xmlText(text) + "</t></is></c>";
}

// Binary mode keeps the archive's bytes unchanged on every platform. A file that cannot be opened
// gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Goes from the last byte to the first, so the highest one is shifted furthest: 88 13 (hex) gives
// 0x1388, which is 5000. The cast stops bytes from 0x80 up from being sign-extended.
uint32_t littleEndian(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Where the compressed data of an entry starts.
size_t entryDataOffset(const std::string& zip, const std::string& name) {
  // A local file header has 30 fixed bytes, then the name, then an extra field; the lengths of
  // those two stand at offsets 26 and 28. Only the first name.size() characters are compared, so a
  // name that begins another entry's name would match that one too.
  for (size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; ++at) {
    if (zip.compare(at + 30, name.size(), name) == 0)
      return at + 30 + littleEndian(zip, at + 26, 2) + littleEndian(zip, at + 28, 2);
  }
  return std::string::npos;
}

// Rewrites the uncompressed size that the archive states for one entry, in
// its local header and in the central directory.
void patchStatedSize(std::string& zip, const std::string& name, uint32_t size) {
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  int patched = 0;
  // The signature tells the two records apart. The uncompressed size is at offset 22 of a local
  // header and at 24 of a central directory record, whose name starts after 46 fixed bytes.
  for (size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) {
      put(at + 22), ++patched;
    } else if (zip.compare(at, 4, "PK\x01\x02") == 0 &&
               zip.compare(at + 46, name.size(), name) == 0) {
      put(at + 24), ++patched;
    }
  }
  // One hit in each place is expected; any other count means the name was absent or matched more
  // than its own entry. A failed assertion leaves only this helper, not the calling test.
  ASSERT_EQ(patched, 2);
}

class BadInputTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) { return (dir_.path() / name).string(); }
  std::string write(const std::vector<test::Part>& parts) { return books_.write(parts); }
  std::vector<test::Part> partsWithSheet(const std::string& sheetData) {
    test::WorkbookContent content;
    content.sheets = {{"Sheet1", sheetData}};
    return test::workbookParts(content);
  }
  std::string writeSheet(const std::string& sheetData) { return write(partsWithSheet(sheetData)); }
  void expectError(const Result<Rows>& rows, const std::string& part) {
    ASSERT_FALSE(rows) << "read " << rows->size() << " rows";
    EXPECT_NE(rows.error().message.find(part), std::string::npos) << rows.error().message;
  }

  tf::test::TempDir dir_;
  test::WorkbookFiles books_{dir_.path()};
};

TEST_F(BadInputTest, FilesThatAreNoWorkbooks) {
  writeFile(path("text.xlsx"), "bib,name\nA001,Sam\n");
  expectError(test::readWorkbook(path("text.xlsx")),
              "cannot open workbook " + path("text.xlsx") + ": not an XLSX workbook");
  expectError(test::readWorkbook(path("missing.xlsx")), "no such file");

  // A zip archive without a workbook part (an OpenDocument file, say).
  expectError(
      test::readWorkbook(write({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                {"content.xml", "<office:document-content/>"}})),
      "not an XLSX workbook (no workbook part)");

  // A binary workbook.
  auto binary = partsWithSheet("");
  // The package relationships lead the reader to the main part, so redirecting them is enough to
  // make the workbook a binary one.
  test::setPart(
      binary, "_rels/.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
  test::setPart(binary, "xl/workbook.bin", "\x83\x01\x00");
  expectError(test::readWorkbook(write(binary)), "binary workbook part xl/workbook.bin");
}

TEST_F(BadInputTest, DamagedArchives) {
  std::string good = writeSheet("<row r=\"1\">" + inlineCell(std::string(5000, 'x')) + "</row>");
  std::string zip = readFile(good);

  // A zip archive keeps its central directory at the end, so half the file has lost it and opening
  // already fails.
  writeFile(path("cut.xlsx"), zip.substr(0, zip.size() / 2));
  SCOPED_TRACE("cut archive");
  expectError(test::readWorkbook(path("cut.xlsx")), "cannot open workbook");

  std::string flipped = zip;
  // Eight bytes in, the change lands inside the packed data and leaves the headers intact. The
  // workbook therefore still opens, and the error comes from reading the sheet.
  size_t data = entryDataOffset(flipped, "xl/worksheets/data1.xml") + 8;
  flipped[data] = static_cast<char>(flipped[data] ^ 0x55);
  writeFile(path("flipped.xlsx"), flipped);
  SCOPED_TRACE("flipped byte");
  expectError(test::readWorkbook(path("flipped.xlsx")), "cannot read sheet \"Sheet1\"");

  // Entries that state a wrong uncompressed size are refused: the part is
  // read to its end and compared, and a size far beyond what the packed
  // bytes can give is a zip bomb.
  struct Lie {
    std::string part;
    uint32_t stated;
    std::string error;
  };
  // The sheet really holds a little over 5000 bytes, so 100 is too small and 20000 too large.
  // 300000000 bytes are 286.1 MB, reported rounded up as 287, and break the fixed limit.
  for (const auto& lie :
       {Lie{"xl/worksheets/data1.xml", 100, "larger than the archive says (damaged archive)"},
        Lie{"xl/worksheets/data1.xml", 20000, "smaller than the archive says (damaged archive)"},
        Lie{"xl/workbook.xml", 50000000, "(a zip bomb)"},
        Lie{"xl/worksheets/data1.xml", 300000000,
            "xl/worksheets/data1.xml unpacks to 287 MB, more than a participant workbook needs "
            "(at most 256 MB)"}}) {
    // Each lie starts from the intact archive, so one altered size cannot hide the next.
    std::string lying = zip;
    patchStatedSize(lying, lie.part, lie.stated);
    writeFile(path("lying.xlsx"), lying);
    SCOPED_TRACE(lie.part + " stated as " + std::to_string(lie.stated));
    expectError(test::readWorkbook(path("lying.xlsx")), lie.error);
  }
}

TEST_F(BadInputTest, DamageAnywhereInAPartIsRefused) {
  // Stored, not deflated: a changed byte changes the text and nothing else,
  // so only the checksum can tell.
  test::WorkbookContent content;
  content.sheets = {{"Sheet1", "<row r=\"1\">" + inlineCell("chip") + "</row><row r=\"2\">" +
                                   inlineCell("E20000000002") + "</row>"}};
  content.sharedStrings = {"<t>Sam Runner</t>"};
  std::string good = path("stored.xlsx");
  test::writeArchive(good, test::workbookParts(content), false);
  // The untouched archive must read well, or the errors below would prove nothing about the
  // damage.
  ASSERT_TRUE(test::readWorkbook(good));
  std::string zip = readFile(good);

  struct Flip {
    std::string where;
    std::string from, to;
  };
  // The second change also breaks a closing tag, yet the checksum error is the one expected. The
  // third is in a string that no cell uses, since the cells are inline: that part must be checked
  // all the same.
  for (const auto& flip :
       {Flip{"a cell", "E20000000002", "E200o0000002"},
        Flip{"after the rows", "</sheetData></worksheet>", "</sheetData></worksheeT>"},
        Flip{"the shared strings", "Sam Runner", "Sam Rumner"}}) {
    SCOPED_TRACE(flip.where);
    std::string damaged = zip;
    size_t at = damaged.find(flip.from);
    ASSERT_NE(at, std::string::npos);
    // Both texts have the same length, so the sizes and offsets in the archive stay true.
    damaged.replace(at, flip.to.size(), flip.to);
    writeFile(path("flipped.xlsx"), damaged);
    expectError(test::readWorkbook(path("flipped.xlsx")), "CRC error (damaged archive)");
  }
}

TEST_F(BadInputTest, WorkIsBoundedByWhatTheSheetsCanUse) {
  // Far more shared strings than the small sheet has cells.
  test::WorkbookContent many;
  // A single cell uses string 0, against 100000 strings in the table.
  many.sheets = {{"Sheet1", "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>"}};
  many.sharedStrings.assign(100000, "<t>x</t>");
  expectError(test::readWorkbook(write(test::workbookParts(many))),
              "more shared strings than the sheets have cells");

  // Shared strings far larger than the sheet, in few entries (stored, so
  // the size alone refuses them).
  test::WorkbookContent large;
  large.sheets = many.sheets;
  // Two texts of 20 MB plus their tags come to just over 40 MB, reported rounded up as 41.
  std::string text(20 << 20, 'x');
  large.sharedStrings = {"<t>" + text + "</t>", "<t>" + text + "</t>"};
  std::string stored = path("large.xlsx");
  test::writeArchive(stored, test::workbookParts(large), false);
  expectError(test::readWorkbook(stored),
              "xl/sharedStrings.xml unpacks to 41 MB, more than a participant workbook needs "
              "(at most 33 MB)");

  // A sheet that packs a thousand times: refused before a byte is parsed.
  std::string rows;
  // 4194304 rows of 6 bytes make 24 MB, well under the 256 MB limit for a sheet, so only the
  // packing ratio can refuse it.
  for (int i = 0; i < (4 << 20); ++i) rows += "<row/>";
  expectError(test::readWorkbook(writeSheet(rows)), "(a zip bomb)");
}

TEST_F(BadInputTest, MissingSheets) {
  test::WorkbookContent none;
  // Opening a workbook without sheets succeeds; the error comes only when a sheet is asked for.
  auto workbook = Workbook::open(write(test::workbookParts(none)));
  ASSERT_TRUE(workbook) << workbook.error().message;
  EXPECT_TRUE(workbook->sheetNames().empty());
  expectError(test::readSheet(*workbook), "the workbook has no sheet number 1");

  auto parts = partsWithSheet("<row r=\"1\"><c><v>1</v></c></row>");
  // The workbook still lists the sheet and links it to this part, so the error can name both.
  std::erase_if(parts, [](const test::Part& p) { return p.name == "xl/worksheets/data1.xml"; });
  expectError(test::readWorkbook(write(parts)),
              "sheet \"Sheet1\": its part xl/worksheets/data1.xml is missing from the workbook");

  auto unlinked = partsWithSheet("");
  // Here the part exists, but the relationship that leads from the sheet's entry to it is gone.
  test::setPart(
      unlinked, "xl/_rels/workbook.xml.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
  expectError(test::readWorkbook(write(unlinked)), "the workbook names no part for it");
}

TEST_F(BadInputTest, OddButValidSheets) {
  auto rows = test::readWorkbook(writeSheet(""));
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());

  // Cells without references take the next column in turn, and equal header texts are kept as
  // separate cells.
  rows = test::readWorkbook(writeSheet("<row r=\"1\">" + inlineCell("bib") + inlineCell("name") +
                                       inlineCell("name") + "</row>"));
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (Rows{{"bib", "name", "name"}}));

  // Row 2 is empty and row 3 is absent. Both come out as empty rows, so an index in the result
  // still matches the row number in the sheet.
  rows = test::readWorkbook(writeSheet("<row r=\"1\">" + inlineCell("bib") +
                                       "</row><row r=\"2\"/>"
                                       "<row r=\"4\">" +
                                       inlineCell("A001") + "</row>"));
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (Rows{{"bib"}, {}, {}, {"A001"}}));

  std::string wide = "<row r=\"1\">";
  // 10000 cells stay below the 16384 columns a sheet may have.
  for (int i = 0; i < 10000; ++i) wide += "<c><v>" + std::to_string(i) + "</v></c>";
  rows = test::readWorkbook(writeSheet(wide + "</row>"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  ASSERT_EQ((*rows)[0].size(), 10000u);
  EXPECT_EQ((*rows)[0][9999], "9999");

  std::string megabyte(1 << 20, 'x');
  // The two characters take six bytes in UTF-8, so the text keeps its length of exactly 1 MB.
  megabyte.replace(0, 6, "张三");
  rows = test::readWorkbook(writeSheet("<row r=\"1\">" + inlineCell(megabyte) + "</row>"));
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0][0], megabyte);
}

TEST_F(BadInputTest, HostileXml) {
  // The tags are never closed, but the depth limit must stop the parser long before it gets to
  // that.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  expectError(test::readWorkbook(writeSheet(deep)), "nested deeper than 256 levels");

  std::string bigAttribute =
      "<row r=\"1\"><c r=\"A1\" x=\"" + std::string(5 << 20, 'a') + "\"/></row>";
  expectError(test::readWorkbook(writeSheet(bigAttribute)), "a tag longer than 4 MB");

  // The entity would expand to only 10 times 10 characters, so no size limit applies: the
  // declaration itself must be refused.
  auto bomb = partsWithSheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>");
  // A reference, so the edit below changes the part that is written. The index depends on the
  // order in which workbookParts lists its parts, which the assertion guards.
  auto& sheet = bomb[bomb.size() - 3];
  ASSERT_EQ(sheet.name, "xl/worksheets/data1.xml");
  // The declaration has to stand between the XML declaration and the root element; the 2 steps
  // over "?>".
  sheet.body.insert(sheet.body.find("?>") + 2,
                    "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
  expectError(test::readWorkbook(write(bomb)), "document type declaration");

  expectError(test::readWorkbook(writeSheet("<row r=\"1\"><c><v>1</v></row>")),
              "cannot read sheet \"Sheet1\": xl/worksheets/data1.xml: mismatched tag at line 1");

  auto empty = partsWithSheet("");
  // The part is present but has no bytes, unlike the missing part in MissingSheets.
  test::setPart(empty, "xl/worksheets/data1.xml", "");
  expectError(test::readWorkbook(write(empty)), "no element found");
}

TEST_F(BadInputTest, RandomlyDamagedPartsGiveAnErrorOrValidRows) {
  auto original = test::readArchive(std::string(TESSAFORM_XLSX_FIXTURES) + "/exceljs.xlsx");
  std::vector<size_t> xmlParts;
  for (size_t i = 0; i < original.size(); ++i)
    if (original[i].name.ends_with(".xml") || original[i].name.ends_with(".rels"))
      xmlParts.push_back(i);
  const std::string nasty[] = {"<",    ">",       "&",    "\"",    "/",    "=",
                               ";",    "_x0000_", "0",    "-",     "\xFF", "\xC3",
                               "\x01", "]]>",     "<!--", "E+999", "</c>", "<v>"};
  // The fixed seed makes every run do the same damage, so a failing round number can be
  // reproduced.
  std::mt19937 random(20240301);
  int errors = 0, reads = 0;
  for (int round = 0; round < 300; ++round) {
    auto parts = original;
    std::string& body = parts[xmlParts[random() % xmlParts.size()]].body;
    // One to four edits. An erase may empty the body, and the loop then stops, because the modulo
    // by its size would divide by zero.
    for (int edit = 0, edits = 1 + random() % 4; edit < edits && !body.empty(); ++edit) {
      // The length may reach past the end; erase and substr stop there by themselves.
      size_t at = random() % body.size(), length = 1 + random() % 24;
      switch (random() % 3) {
        case 0:
          body.replace(at, 1, nasty[random() % std::size(nasty)]);
          break;
        case 1:
          body.erase(at, length);
          break;
        default:
          body.insert(at, body.substr(at, length));
      }
    }
    std::string file = path("damaged.xlsx");
    // Packing after the edits gives checksums that match the damaged text, so the damage gets
    // through to the XML and cell parsing.
    test::writeArchive(file, parts);
    auto rows = test::readWorkbook(file);
    if (!rows) {
      ++errors;
      EXPECT_FALSE(rows.error().message.empty());
      continue;
    }
    ++reads;
    // The edits insert lone 0xFF and 0xC3 bytes and can split characters, so a part that still
    // reads must not pass broken UTF-8 on.
    for (const auto& row : *rows)
      for (const auto& cell : row) ASSERT_TRUE(isValidUtf8(cell)) << "round " << round;
  }
  // Both outcomes must occur, or the rounds would have exercised only one of the two paths.
  EXPECT_GT(errors, 0);
  EXPECT_GT(reads, 0);
}

// Each case is just past a limit: XFD is column 16384, the last one, and 1048576 is the last row.
// The third workbook has no shared strings at all, so index 7 points nowhere.
TEST_F(BadInputTest, CellsOutsideTheSheet) {
  expectError(test::readWorkbook(writeSheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
              "a cell beyond column XFD");
  expectError(test::readWorkbook(writeSheet("<row r=\"1048577\"><c><v>1</v></c></row>")),
              "a row beyond row 1048576");
  expectError(test::readWorkbook(writeSheet("<row r=\"1\"><c t=\"s\"><v>7</v></c></row>")),
              "a cell points to shared string \"7\", which the workbook lacks");
}

}  // namespace
}  // namespace tf::xlsx
