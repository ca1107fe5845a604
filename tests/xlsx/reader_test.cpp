#include "xlsx/reader.h"

#include <gtest/gtest.h>

#include "read_rows.h"
#include "support/station.h"
#include "test_workbook.h"
#include "util/strings.h"

namespace tf::xlsx {
namespace {

using test::Rows;

class ReaderTest : public ::testing::Test {
 protected:
  std::string write(const test::WorkbookContent& content) {
    return write(test::workbookParts(content));
  }
  std::string write(const std::vector<test::Part>& parts) { return books_.write(parts); }

  tf::test::TempDir dir_;
  test::WorkbookFiles books_{dir_.path()};
};

TEST_F(ReaderTest, CellsComeOutAsTheSheetShowsThem) {
  test::WorkbookContent content;
  // Cells with t="s" name these by position, from 0. The phonetic run must not join the text,
  // _x000D_ stands for a carriage return, and _x005F_ for an underscore, which keeps the following
  // x0041_ from being read as an escape.
  content.sharedStrings = {
      "<t>plain</t>",
      "<r><t xml:space=\"preserve\">Rich </t></r><r><rPr><b/></rPr><t>text</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh>",
      "<t>line_x000D_\nbreak, _x005F_x0041_ kept</t>",
      "<t>张三</t>",
  };
  content.numFmts = {{164, "0"}, {165, "yyyy/m/d"}};
  // A cell's s attribute is a position in this list, not a format id: s="5" picks 165 and so
  // yyyy/m/d. Inserting an entry shifts the style of every cell that names a later one.
  content.cellXfs = {0, 164, 14, 9, 4, 165, 49};
  content.sheets = {{"Participants", R"(
    <row r="1">
      <c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>
      <c r="D1" t="s" s="6"><v>3</v></c>
      <c r="E1" t="inlineStr"><is><t>inline</t></is></c>
      <c r="F1" t="inlineStr"><is><r><t>ri</t></r><r><rPr><i/></rPr><t>ch</t></r></is></c>
    </row>
    <row r="2">
      <c r="A2" s="1"><v>3.2090119880818E+17</v></c><c r="B2" s="2"><v>32373</v></c>
      <c r="C2" s="3"><v>0.256</v></c><c r="D2"><v>13812345678</v></c>
      <c r="E2" s="4"><v>1234.5</v></c><c r="F2" s="5"><v>45351</v></c>
      <c r="G2" s="6"><v>320901198808180011</v></c><c r="H2"><v>0.1</v></c>
    </row>
    <row r="3">
      <c r="A3" t="b"><v>1</v></c><c r="B3" t="b"><v>0</v></c><c r="C3" t="e"><v>#DIV/0!</v></c>
      <c r="D3" t="str"><f>A1&amp;B1</f><v>ab</v></c><c r="E3" s="4"><f>1000+1</f><v>1001</v></c>
      <c r="F3"><f>1+1</f></c><c r="G3" t="d"><v>1988-08-18T00:00:00Z</v></c>
      <c r="H3" t="d" s="5"><v>2024-02-29</v></c>
    </row>)"}};
  auto rows = test::readWorkbook(write(content));
  ASSERT_TRUE(rows) << rows.error().message;
  // F3 has a formula without a stored value and comes out empty, as formulas are not computed. The
  // ISO dates in G3 and H3 show as a plain date without a style, and as 2024/2/29 under style 5.
  Rows expected = {
      {"plain", "Rich text", "line\r\nbreak, _x0041_ kept", "张三", "inline", "rich"},
      {"320901198808180000", "1988-08-18", "26%", "13812345678", "1,234.50", "2024/2/29",
       "320901198808180000", "0.1"},
      {"TRUE", "FALSE", "#DIV/0!", "ab", "1,001.00", "", "1988-08-18", "2024/2/29"},
  };
  EXPECT_EQ(*rows, expected);
}

// Shared strings of every length a list holds (their lengths take one to
// three bytes where they are kept), many of them, each found by its number,
// whether the list is read whole or in pieces.
TEST_F(ReaderTest, SharedStringsOfAnyLengthAreFoundByTheirNumber) {
  std::vector<std::string> texts;
  for (size_t length : {0, 1, 7, 127, 128, 129, 300, 16383, 16384, 70000})
    texts.push_back(std::string(length, static_cast<char>('a' + texts.size())));
  for (int i = 0; i < 40; ++i) texts.push_back("runner " + std::to_string(i));
  test::WorkbookContent content;
  std::string sheetData;
  Rows expected;
  for (size_t i = 0; i < texts.size(); ++i) {
    content.sharedStrings.push_back(texts[i].empty() ? "<t/>" : "<t>" + texts[i] + "</t>");
    // Read backwards, so that no lookup follows the one before.
    const size_t index = texts.size() - 1 - i;
    sheetData += "<row r=\"" + std::to_string(i + 1) + "\"><c t=\"s\"><v>" + std::to_string(index) +
                 "</v></c><c><v>1</v></c></row>";
    expected.push_back({texts[index], "1"});
  }
  content.sheets = {{"Sheet1", sheetData}};
  const std::string path = write(content);
  for (const Workbook::Pieces& strings :
       {Workbook::Pieces{UINT64_MAX, 0}, Workbook::Pieces{0, 1}}) {
    auto workbook = Workbook::open(path, strings);
    ASSERT_TRUE(workbook) << workbook.error().message;
    Rows rows;
    ASSERT_TRUE(workbook->readRows(0, [&](std::vector<std::string>& cells) -> Result<void> {
      rows.push_back(cells);
      return {};
    }));
    EXPECT_EQ(rows, expected);
  }
}

TEST_F(ReaderTest, CellsWithoutReferencesAndSparseRowsKeepTheirPlaces) {
  test::WorkbookContent content;
  content.sheets = {{"S", R"(
    <row r="3"><c><v>1</v></c><c><v>2</v></c><c r="E3"><v>5</v></c><c><v>6</v></c></row>
    <row><c t="inlineStr"><is><t>next row</t></is></c></row>
    <row r="5" spans="1:3"><c r="A5" s="0"/><c r="B5"><v></v></c></row>
    <row r="7"><c r="C7"><v>7</v></c><c r="A7"><v>-1</v></c></row>
    <row r="9"><c r="A9" s="0"/></row>
    <row r="12"/>)"}};
  auto rows = test::readWorkbook(write(content));
  ASSERT_TRUE(rows) << rows.error().message;
  // Rows 1 and 2 are filled in as empty, and a cell without a reference follows the one before it,
  // so 6 lands in F after E3. The row without a number becomes 4. Row 7 is put in column order
  // although C7 comes first. Row 5 stays as an empty row because row 7 follows, while rows 9 and
  // 12 hold no values and end the sheet, so they are dropped.
  Rows expected = {{}, {}, {"1", "2", "", "", "5", "6"}, {"next row"}, {}, {}, {"-1", "", "7"}};
  EXPECT_EQ(*rows, expected);
}

TEST_F(ReaderTest, DatesOfThe1904System) {
  test::WorkbookContent content;
  content.date1904 = true;
  content.cellXfs = {0, 14, 22};
  content.sheets = {{"S", R"(<row r="1"><c s="1"><v>30911</v></c><c s="2"><v>0.5</v></c>
                          <c t="d"><v>1988-08-18</v></c></row>)"}};
  auto rows = test::readWorkbook(write(content));
  ASSERT_TRUE(rows) << rows.error().message;
  // Half a day after day 0 is noon on 1904-01-01. The ISO date is already a calendar date, so the
  // date system does not move it.
  EXPECT_EQ(*rows, (Rows{{"1988-08-18", "1904-01-01 12:00", "1988-08-18"}}));
}

TEST_F(ReaderTest, SheetsAreFoundThroughTheWorkbookRelationships) {
  test::WorkbookContent content;
  content.sheets = {
      {"第一", R"(<row r="1"><c t="inlineStr"><is><t>one</t></is></c></row>)"},
      {"Second & more", R"(<row r="1"><c t="inlineStr"><is><t>two</t></is></c></row>)"}};
  auto parts = test::workbookParts(content);
  // The second sheet written with a namespace prefix, as some libraries do.
  test::setPart(
      parts, "xl/worksheets/data2.xml",
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>two</x:t>"
      "</x:is></x:c><x:c r=\"B1\"><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>");
  // workbookParts numbers the relationship ids backwards, so the first sheet has rId2. Pairing
  // sheets with files by id number would swap the two.
  auto workbook = Workbook::open(write(parts));
  ASSERT_TRUE(workbook) << workbook.error().message;
  EXPECT_EQ(workbook->sheetNames(), (std::vector<std::string>{"第一", "Second & more"}));
  // The second sheet is read before the first, so reading must not depend on the order of the
  // sheets.
  auto second = test::readSheet(*workbook, 1);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*second, (Rows{{"two", "2"}}));
  auto first = test::readSheet(*workbook, 0);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, (Rows{{"one"}}));
}

TEST_F(ReaderTest, BytesThatAreNotUtf8ComeOutAsReplacementCharacters) {
  test::WorkbookContent content;
  content.sharedStrings = {"<t>Zh\xFFng</t>", "<t>cut \xE5\xBC</t>", "<t>bell\x07</t>",
                           "<t>\xE5\xBC\xA0\xE4\xB8\x89</t>"};
  content.sheets = {{"S", R"(<row r="1"><c t="s"><v>0</v></c><c t="s"><v>1</v></c>
                          <c t="s"><v>2</v></c><c t="s"><v>3</v></c></row>)"}};
  auto rows = test::readWorkbook(write(content));
  ASSERT_TRUE(rows) << rows.error().message;
  // Each bad byte becomes one U+FFFD: one for the stray FF, two for the two bytes left of a cut
  // three-byte character. The bell is valid UTF-8 but not allowed in XML, and is replaced as well.
  // Well-formed characters pass unchanged.
  EXPECT_EQ(*rows, (Rows{{"Zh\uFFFDng", "cut \uFFFD\uFFFD", "bell\uFFFD", "张三"}}));
  for (const auto& cell : (*rows)[0]) EXPECT_TRUE(isValidUtf8(cell));
}

TEST_F(ReaderTest, AFailingRowHandlerStopsTheReadingWithItsError) {
  test::WorkbookContent content;
  content.sheets = {{"S", R"(<row r="1"><c><v>1</v></c></row><row r="2"><c><v>2</v></c></row>
                          <row r="3"><c><v>3</v></c></row>)"}};
  auto workbook = Workbook::open(write(content));
  ASSERT_TRUE(workbook);
  int seen = 0;
  auto read = workbook->readRows(0, [&](std::vector<std::string>&) -> Result<void> {
    if (++seen == 2) return fail("duplicate bib A001");
    return {};
  });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "duplicate bib A001");
  // A count of 2 shows that row 3 was not handed over after the error.
  EXPECT_EQ(seen, 2);
  // The workbook stays usable.
  auto again = test::readSheet(*workbook);
  ASSERT_TRUE(again);
  // All three rows come back, so a new reading starts at the top and not where the failed one
  // stopped.
  EXPECT_EQ(again->size(), 3u);
}

}  // namespace
}  // namespace tf::xlsx
