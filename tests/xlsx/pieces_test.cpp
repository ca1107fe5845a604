// A sheet read in pieces on several threads gives what the whole sheet read
// on one thread gives: the same rows and, for a damaged or odd sheet, the
// same rows before the same error. Pieces of one byte cut the content after
// every row, so every place between two rows is a cut. The shared strings
// read in pieces give what they give read whole, in the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/station.h"
#include "test_workbook.h"
#include "xlsx/reader.h"

namespace tf::xlsx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows given and the error the reading ended with ("" for none).
struct Outcome {
  Rows rows;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

const Workbook::Pieces kWhole{UINT64_MAX, 0};
const Workbook::Pieces kEveryRow{0, 1};

// Stops after `stopAt` rows with an error of its own (0: never).
Outcome read(const std::string& path, const Workbook::Pieces& pieces, size_t stopAt = 0,
             const Workbook::Pieces& strings = kWhole) {
  Outcome out;
  auto workbook = Workbook::open(path, strings);
  if (!workbook) return {{}, workbook.error().message};
  auto done = workbook->readRows(
      0,
      [&](std::vector<std::string>& cells) -> Result<void> {
        out.rows.push_back(cells);
        if (stopAt && out.rows.size() == stopAt) return fail("stopped by the caller");
        return {};
      },
      pieces);
  if (!done) out.error = done.error().message;
  return out;
}

void expectSameBothWays(const std::string& path, size_t stopAt = 0) {
  const Outcome whole = read(path, kWhole, stopAt);
  EXPECT_EQ(read(path, kEveryRow, stopAt), whole);
  EXPECT_EQ(read(path, Workbook::Pieces{0, 300}, stopAt), whole);
}

// The shared strings cut after every item, and in pieces of a few items.
void expectSameStringsBothWays(const std::string& path) {
  const Outcome whole = read(path, kWhole);
  EXPECT_EQ(read(path, kWhole, 0, kEveryRow), whole);
  EXPECT_EQ(read(path, kWhole, 0, Workbook::Pieces{0, 200}), whole);
}

// Damages `xml` in `rounds` ways (characters replaced by markup, runs of it
// cut out) and checks each damaged text with `check`; some of them must be
// faults that the whole read reports.
template <class Write, class Check>
void checkDamaged(const std::string& xml, const std::string (&nasty)[10], uint32_t seed, int rounds,
                  Write write, Check check) {
  std::mt19937 random(seed);
  int errors = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string body = xml;
    for (int edit = 0, edits = 1 + random() % 3; edit < edits; ++edit) {
      size_t at = random() % body.size();
      if (random() % 2)
        body.replace(at, 1, nasty[random() % std::size(nasty)]);
      else
        body.erase(at, 1 + random() % 12);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string path = write(body);
    errors += !read(path, kWhole).error.empty();
    check(path);
  }
  EXPECT_GT(errors, 0);
}

class PiecesTest : public ::testing::Test {
 protected:
  // `before` and `after`: elements before and after sheetData, as desktop
  // programs write them.
  std::string writeSheet(const std::string& sheetData, const std::string& before = {},
                         const std::string& after = {}) {
    test::WorkbookContent content;
    content.sheets = {{"Sheet1", sheetData}};
    content.sharedStrings = {"<t>shared</t>", "<t>a &lt;/row&gt; b</t>"};
    auto parts = test::workbookParts(content);
    for (auto& part : parts) {
      if (auto at = part.body.find("<sheetData"); at != std::string::npos)
        part.body.insert(at, before);
      if (auto at = part.body.find("</sheetData>"); at != std::string::npos)
        part.body.insert(at + 12, after);
    }
    return books_.write(parts);
  }

  tf::test::TempDir dir_;
  test::WorkbookFiles books_{dir_.path()};
};

TEST_F(PiecesTest, WorkbooksOfOtherProducersReadTheSameInPieces) {
  for (const auto& entry : std::filesystem::directory_iterator(TESSAFORM_XLSX_FIXTURES)) {
    if (entry.path().extension() != ".xlsx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string path = entry.path().string();
    ASSERT_TRUE(read(path, kWhole).error.empty()) << read(path, kWhole).error;
    expectSameBothWays(path);
    expectSameBothWays(path, 2);  // onRow's error, after the same rows
    expectSameStringsBothWays(path);
  }
}

TEST_F(PiecesTest, OddButValidSheetsAndFaultsReadTheSameInPieces) {
  const std::string row1 = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1"><v>7</v></c></row>)";
  struct Case {
    const char* name;
    std::string sheetData;
  } cases[] = {
      {"rows without references", "<row><c><v>1</v></c></row><row><c><v>2</v></c><c/></row>"},
      {"gaps, an empty row and a row number going back",
       row1 +
           R"(<row r="4"><c r="B4"><v>4</v></c></row><row r="6"/><row r="2"><c><v>2</v></c></row>)"},
      {"markup between rows that looks like rows",
       row1 + "<!-- </row><row r=\"9\"> --><?pi </row> ?>\n  \r\n" +
           R"(<row r="2"><c t="inlineStr"><is><t><![CDATA[</row> > <row>]]></t></is></c></row>)"},
      {"markup that looks like the end of sheetData",
       row1 + "<!-- </sheetData> --><?pi </sheetData> ?>" +
           R"(<row r="2"><c t="inlineStr"><is><t><![CDATA[</sheetData>]]></t></is></c></row>)"},
      {"an element named row inside a row",
       R"(<row r="1"><c t="inlineStr"><is><row><t>x</t></row></is></c><c><v>2</v></c></row>)" +
           row1},
      {"a row that closes itself first", R"(<row r="1"/><row r="2"/>)" + row1 + row1},
      {"end tags with blanks before their >",
       R"(<row r="1"><c><v>1</v></c></row ><row r="2"><c><v>2</v></c></row>)" + row1},
      {"quoted > and /> in attributes",
       R"(<row r="1" x="a>b" y='c/>d'><c r="A1" z=">"><v>1</v></c></row>)" + row1},
      {"prefixed names", R"(<x:row r="1"><x:c r="B1" t="s"><x:v>1</x:v></x:c></x:row>)"},
      {"rich and phonetic text",
       R"(<row r="1"><c t="inlineStr"><is><r><t>Sam </t></r><r><t>Runner</t></r><rPh><t>x</t></rPh></is></c></row>)"},
      {"a row beyond the last", row1 + R"(<row r="1048577"><c><v>1</v></c></row>)"},
      {"a cell beyond XFD", row1 + R"(<row r="2"><c r="XFE2"><v>1</v></c></row>)"},
      {"a shared string the workbook lacks", row1 + R"(<row r="2"><c t="s"><v>9</v></c></row>)"},
      {"a mismatched tag", row1 + R"(<row r="2"><c><v>1</c></v></row>)" + row1},
      {"an unclosed row", row1 + R"(<row r="2"><c><v>1</v></c>)"},
      {"sheetData inside a row",
       R"(<row r="1"><sheetData><c><v>1</v></c></sheetData></row>)" + row1},
      {"a declaration among the rows", row1 + "<?xml version=\"1.0\"?>" + row1},
      {"no rows", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameBothWays(writeSheet(c.sheetData));
    expectSameBothWays(writeSheet(c.sheetData, "<sheetViews><sheetView/></sheetViews><cols/>"));
    // What follows sheetData may hold text like a row's end tag.
    expectSameBothWays(writeSheet(c.sheetData, {},
                                  "<extLst><ext uri=\"u\"><row r=\"3\"></row></ext></extLst>"
                                  "<!-- </sheetData> -->"));
  }
}

// Damage anywhere in a sheet of many rows: the pieces give what the whole
// sheet gives, rows and error alike.
TEST_F(PiecesTest, RandomlyDamagedSheetsReadTheSameInPieces) {
  std::string sheetData;
  for (int r = 1; r <= 200; ++r)
    sheetData += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>" + std::to_string(r % 2) +
                 "</v></c><c><v>" + std::to_string(r) + ".5</v></c><c t=\"inlineStr\"><is><t>R" +
                 std::to_string(r) + "</t></is></c></row>";
  const std::string nasty[] = {"<", ">", "&", "\"", "/", "</row>", "<row>", "<!--", "]]>", "\xFF"};
  checkDamaged(
      sheetData, nasty, 20260105, 150, [&](const std::string& body) { return writeSheet(body); },
      [](const std::string& path) { expectSameBothWays(path); });
}

class SharedStringsPiecesTest : public ::testing::Test {
 protected:
  // A sheet whose row r shows shared string r - 1 in column A and again in
  // column C, beside the shared strings part `sst` as it stands.
  std::string writeStrings(const std::string& sst, int strings) {
    test::WorkbookContent content;
    std::string sheetData;
    for (int i = 0; i < strings; ++i)
      sheetData += "<row r=\"" + std::to_string(i + 1) + "\"><c t=\"s\"><v>" + std::to_string(i) +
                   "</v></c><c><v>" + std::to_string(i) + "</v></c><c t=\"s\"><v>" +
                   std::to_string(i) + "</v></c></row>";
    content.sheets = {{"Sheet1", sheetData}};
    content.sharedStrings = {"<t>x</t>"};
    auto parts = test::workbookParts(content);
    test::setPart(parts, "xl/sharedStrings.xml", sst);
    return books_.write(parts);
  }
  static std::string sstOf(const std::string& items) {
    return "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\">" +
           items + "</sst>";
  }

  tf::test::TempDir dir_;
  test::WorkbookFiles books_{dir_.path()};
};

TEST_F(SharedStringsPiecesTest, OddButValidListsAndFaultsReadTheSameInPieces) {
  const std::string plain =
      "<si><t>Sam Runner</t></si><si><t xml:space=\"preserve\"> A 1 </t></si>";
  struct Case {
    const char* name;
    std::string sst;
    int strings;
  } cases[] = {
      {"plain items", sstOf(plain), 2},
      {"rich runs, phonetic guides and escapes",
       sstOf(plain + "<si><r><t>Li </t></r><r><rPr><b/></rPr><t>Lei</t></r><rPh sb=\"0\" "
                     "eb=\"1\"><t>li</t></rPh></si><si><t>a_x000D_b &amp; &lt;c&gt;</t></si>"),
       4},
      {"markup between items that looks like items",
       sstOf(plain + "<!-- </si><si> --><?pi </si> ?>\n  <si><t><![CDATA[</si> > <si>]]></t></si>"),
       3},
      {"empty items", sstOf(plain + "<si/><si><t/></si><si></si>"), 5},
      {"prefixed names",
       "<?xml version=\"1.0\"?><x:sst xmlns:x=\"http://schemas.openxmlformats.org/"
       "spreadsheetml/2006/main\"><x:si><x:t>one</x:t></x:si><x:si><x:t>two</x:t></x:si></x:sst>",
       2},
      {"an empty list", "<?xml version=\"1.0\"?><sst/>", 0},
      {"a mismatched tag", sstOf(plain + "<si><t>a</si></t>" + plain), 4},
      {"an unclosed item", sstOf(plain + "<si><t>a</t>"), 3},
      {"no end of the list", sstOf(plain).substr(0, sstOf(plain).size() - 6), 2},
      {"a string the sheet points past", sstOf(plain), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameStringsBothWays(writeStrings(c.sst, c.strings));
  }
}

// More strings than a sheet of that size has cells: refused alike, whether
// the pieces or the whole list finds it.
TEST_F(SharedStringsPiecesTest, AListLongerThanTheSheetsAllowIsRefusedAlike) {
  std::string items;
  for (int i = 0; i < 6000; ++i) items += "<si><t>" + std::to_string(i) + "</t></si>";
  const std::string path = writeStrings(sstOf(items), 1);
  EXPECT_NE(read(path, kWhole).error, "");
  expectSameStringsBothWays(path);
}

TEST_F(SharedStringsPiecesTest, RandomlyDamagedListsReadTheSameInPieces) {
  std::string items;
  for (int i = 0; i < 120; ++i)
    items += i % 3 ? "<si><t>Runner " + std::to_string(i) + "</t></si>"
                   : "<si><r><t>R</t></r><r><t>" + std::to_string(i) + "</t></r></si>";
  const std::string nasty[] = {"<", ">", "&", "\"", "/", "</si>", "<si>", "<!--", "]]>", "\xFF"};
  checkDamaged(
      sstOf(items), nasty, 20260104, 100,
      [&](const std::string& body) { return writeStrings(body, 120); },
      [](const std::string& path) { expectSameStringsBothWays(path); });
}

}  // namespace
}  // namespace tf::xlsx
