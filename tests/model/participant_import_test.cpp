#include "model/participant_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixed_clock.h"
#include "model/participant.h"
#include "support/station.h"
#include "util/strings.h"
#include "xlsx/read_rows.h"
#include "xlsx/test_workbook.h"
#include "xlsx/writer.h"

namespace tf {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// "R" and 7 give "R7". Appended rather than "R" + std::to_string(7): GCC 12
// at -O3 wrongly sees overlapping copies in the latter.
std::string numbered(std::string_view prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

// GoogleTest builds a new fixture for each test, so a test starts with its own model and
// directory. That is why file names can repeat across tests and why IDs can be expected to start
// at 1.
class ParticipantImportTest : public ::testing::Test {
 protected:
  Model m;
  test::TempDir dir;
  void SetUp() override {
    // The clock has to stand still before the first record is written; otherwise the CreatedAt and
    // UpdatedAt checks could not compare with an exact time.
    test::fixClock(m);
    ASSERT_TRUE(m.InitDB(""));
  }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  // A workbook of text cells, first row the header.
  std::string workbook(const Rows& rows, const std::string& name = "in.xlsx") const {
    // The same name within one test means the same path, so a test that needs several workbooks at
    // once passes its own names.
    std::string file = path(name);
    auto sheet = xlsx::SheetWriter::create(file);
    EXPECT_TRUE(sheet) << sheet.error().message;
    for (const auto& row : rows) {
      // The cells are views into the strings of `row`, which outlive the call. Rows may differ in
      // length, and that is how short and empty rows get into a test workbook.
      std::vector<std::string_view> cells(row.begin(), row.end());
      EXPECT_TRUE(sheet->writeRow(cells));
    }
    // Saved before the path is returned, so that the caller can hand the file straight to the
    // importer.
    EXPECT_TRUE(sheet->save());
    return file;
  }

  // ASSERT_TRUE returns from the enclosing function, so it needs a void one. A failure here ends
  // store() and marks the test as failed, but the test body runs on.
  void store(const std::string& body) { ASSERT_TRUE(CreateParticipant(m, body)); }

  // Returns m.Participants itself, not a copy. A later read may refill the vector, so a reference
  // to one of its rows must not be kept across calls.
  const std::vector<ParticipantModel>& stored() {
    EXPECT_TRUE(GetAllParticipants(m));
    return m.Participants;
  }
  // -1 can be no real count, so a failed count also fails the comparison at the caller.
  int64_t count() { return CountParticipants(m).value_or(-1); }
};

// The template that CreateXlsx hands out must itself be a valid import, sample row included.
TEST_F(ParticipantImportTest, EnglishTemplateImportsAsItIs) {
  std::string file = path("participants_example.xlsx");
  ASSERT_EQ(CreateXlsx(file, "ENGLISH").value_or(""), file);
  auto rows = xlsx::test::readWorkbook(file);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->at(0).size(), 20u);
  EXPECT_EQ(rows->at(0).front(), "bib");
  EXPECT_EQ(rows->at(0).back(), "type");
  EXPECT_EQ(rows->at(1).front(), "A001");

  auto read = ReadParticipantsFromFile(m, file, "RESET");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->readRowNum, 1);
  // Only headings recognised as titles are counted. Of the 20 columns, window, Is Print, age and
  // type are matched by exact key instead, which leaves 16; their values are still imported, as
  // the checks below show.
  EXPECT_EQ(read->readColNum, 16);
  ASSERT_EQ(read->titles.size(), 16u);
  EXPECT_EQ(read->titles.front(), "bib");
  EXPECT_EQ(read->titles.back(), "clothing size");
  EXPECT_EQ(read->addRowNum, 1);
  EXPECT_EQ(read->updateRowNum, 0);
  ASSERT_EQ(stored().size(), 1u);
  const auto& p = m.Participants[0];
  EXPECT_EQ(p.Bib, "A001");
  EXPECT_EQ(p.Name, "Sam Runner");
  EXPECT_EQ(p.IdCode, "320901000000000000");
  // Matched by their exact keys, beside the recognised titles.
  EXPECT_EQ(p.Window, "0");
  EXPECT_EQ(p.IsPrint, "0");
  EXPECT_EQ(p.Type, "elite");
  // The "age" column holds a whole number, which becomes the age.
  EXPECT_EQ(p.Age, 18);
  EXPECT_EQ(p.CreatedAt, test::kTestNow);
  EXPECT_EQ(p.UpdatedAt, test::kTestNow);
}

TEST_F(ParticipantImportTest, ChineseTemplateHasNoBibColumnAndIsRefusedUntilItHasOne) {
  std::string file = path("名单模板.xlsx");
  ASSERT_TRUE(CreateXlsx(file, "CHINESE"));
  auto rows = xlsx::test::readWorkbook(file);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->at(0).size(), 17u);
  EXPECT_EQ(rows->at(0).front(), "姓名");
  EXPECT_EQ(rows->at(0).back(), "打印状态");
  EXPECT_EQ(rows->at(1).front(), "Sam Runner");

  // Without a bib column nothing is imported, whatever the mode: the dry run
  // says so as the import does. A header row only, or no row at all, too.
  std::string noBibs = workbook({{"姓名", "性别"}, {"张三", "男"}, {"李四", "女"}});
  std::string headerOnly = workbook({{"姓名"}}, "header.xlsx");
  std::string empty = workbook({}, "empty.xlsx");
  for (const std::string& f : {file, noBibs, headerOnly, empty}) {
    for (const char* mode : {"RESET", "ADD", "UPDATE"}) {
      for (bool dryRun : {true, false}) {
        auto read = dryRun ? ReadParticipantsFromFileTemp(m, f, mode)
                           : ReadParticipantsFromFile(m, f, mode);
        ASSERT_FALSE(read) << f << " " << mode;
        EXPECT_EQ(read.error().code, ErrorCode::kNoBibColumn) << read.error().message;
      }
    }
  }
  EXPECT_EQ(count(), 0);

  // With a bib column (any of its titles) the Chinese columns import.
  std::string filled =
      workbook({{"号码", "姓名", "领物窗口", "性别"}, {"c1", "张三", "2", "男"}}, "filled.xlsx");
  auto read = ReadParticipantsFromFile(m, filled, "RESET");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->readColNum, 3);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(m.Participants[0].Bib, "C1");
  EXPECT_EQ(m.Participants[0].Name, "张三");
  EXPECT_EQ(m.Participants[0].Window, "");  // 领物窗口 is no synonym
}

TEST_F(ParticipantImportTest, BibsCompareInAnyLetterCaseAndTheDryRunAgreesWithTheImport) {
  store(R"({"Bib":"A001","Name":"old","City":"Beijing","Team":"t"})");
  // Stored as sent by another way in: still the same runner as "K7".
  store(R"({"Bib":"k7","Name":"lower"})");
  std::string file = workbook({{"bib", "姓名", "城市"},
                               {"a001", "new", ""},
                               {" b002 ", "second", "Xi'an"},
                               {"K7", "upper", ""}});
  struct Case {
    std::string mode;
    int64_t add, update;
  } cases[] = {{"ADD", 1, 0}, {"UPDATE", 1, 2}};
  for (const auto& c : cases) {
    auto dry = ReadParticipantsFromFileTemp(m, file, c.mode);
    ASSERT_TRUE(dry) << c.mode << dry.error().message;
    EXPECT_EQ(dry->readRowNum, 3);
    EXPECT_EQ(dry->readColNum, 3);
    EXPECT_EQ(dry->addRowNum, c.add) << c.mode;
    EXPECT_EQ(dry->updateRowNum, c.update) << c.mode;
  }
  EXPECT_EQ(count(), 2);  // the dry run writes nothing
  EXPECT_EQ(ReadParticipantsFromFileTemp(m, file, "MERGE").error().message, "mode value wrong");
  EXPECT_EQ(ReadParticipantsFromFile(m, file, "update").error().message, "mode value wrong");

  // Mode reset adds every row: a stored bib refuses the whole workbook, in
  // the dry run as in the import, naming the bib and its row.
  for (bool dryRun : {true, false}) {
    auto refused = dryRun ? ReadParticipantsFromFileTemp(m, file, "RESET")
                          : ReadParticipantsFromFile(m, file, "RESET");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::kBibStored);
    EXPECT_EQ(refused.error().message,
              "bib A001 of row 2 is stored already; mode reset adds every row");
  }
  EXPECT_EQ(count(), 2);

  auto updated = ReadParticipantsFromFile(m, file, "UPDATE");
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(updated->addRowNum, 1);
  EXPECT_EQ(updated->updateRowNum, 2);
  ASSERT_EQ(stored().size(), 3u);
  EXPECT_EQ(m.Participants[0].Bib, "A001");
  EXPECT_EQ(m.Participants[0].Name, "new");
  EXPECT_EQ(m.Participants[0].City, "Beijing");  // an empty cell keeps the stored value
  EXPECT_EQ(m.Participants[0].Team, "t");
  EXPECT_EQ(m.Participants[1].Bib, "k7");  // the stored row, updated where it is
  EXPECT_EQ(m.Participants[1].Name, "upper");
  EXPECT_EQ(m.Participants[2].Bib, "B002");  // upper-cased, blanks around it gone
  EXPECT_EQ(m.Participants[2].City, "Xi'an");

  std::string more =
      workbook({{"bib", "姓名"}, {"A001", "dropped"}, {"C003", "third"}}, "add.xlsx");
  auto added = ReadParticipantsFromFile(m, more, "ADD");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->addRowNum, 1);
  EXPECT_EQ(added->updateRowNum, 0);
  ASSERT_EQ(stored().size(), 4u);
  EXPECT_EQ(m.Participants[0].Name, "new");
  EXPECT_EQ(m.Participants[3].Bib, "C003");
}

TEST_F(ParticipantImportTest, ABibInTwoRowsOrOfADeletedParticipantRefusesTheWorkbook) {
  struct Case {
    Rows rows;
    std::string message;
  } cases[] = {
      {{{"bib", "name"}, {"A1", "x"}, {"B2", "y"}, {"a1 ", "z"}},
       "bib A1 is in row 2 and row 4 of the workbook"},
      {{{"name", "bib"}, {"x", "Q9"}, {}, {"y", "q9"}},
       "bib Q9 is in row 2 and row 4 of the workbook"},
      // Rows without a bib before the first one and between, in runs.
      {{{"bib", "name"},
        {"", "a"},
        {"A1", "b"},
        {},
        {},
        {"B2", "c"},
        {"", "d"},
        {"C3", "e"},
        {"b2", "f"}},
       "bib B2 is in row 6 and row 9 of the workbook"},
      {{{"bib"}, {}, {}, {"A1"}, {"B2"}, {}, {"C3"}, {"a1"}},
       "bib A1 is in row 4 and row 8 of the workbook"},
  };
  for (const auto& c : cases) {
    std::string file = workbook(c.rows);
    for (const char* mode : {"RESET", "ADD", "UPDATE"}) {
      for (bool dryRun : {true, false}) {
        auto read = dryRun ? ReadParticipantsFromFileTemp(m, file, mode)
                           : ReadParticipantsFromFile(m, file, mode);
        ASSERT_FALSE(read) << mode;
        EXPECT_EQ(read.error().code, ErrorCode::kBibTwice);
        EXPECT_EQ(read.error().message, c.message);
      }
    }
  }
  EXPECT_EQ(count(), 0);

  // A row marked deleted (as another program leaves them) still holds its
  // bib: the workbook is refused rather than failing on the database.
  store(R"({"Bib":"D1","Name":"gone"})");
  auto db = m.database();
  ASSERT_TRUE(db);
  ASSERT_TRUE(
      (*db)->exec("UPDATE participant_models SET deleted_at = '2024-01-01 00:00:00+08:00'"));
  std::string file = workbook({{"bib", "name"}, {"d1", "back"}}, "deleted.xlsx");
  for (const char* mode : {"RESET", "ADD", "UPDATE"}) {
    auto read = ReadParticipantsFromFile(m, file, mode);
    ASSERT_FALSE(read) << mode;
    EXPECT_EQ(read.error().code, ErrorCode::kBibStored);
    EXPECT_EQ(read.error().message,
              "bib D1 of row 2 belongs to a participant marked deleted in the event file");
  }
}

TEST_F(ParticipantImportTest, HeaderCellsMapByTitleOrExactKey) {
  std::string file = workbook({
      {"bib", "姓名", "Name", "", "Window", "window", "age", "Age", "Team (club)"},
      {"A1", "left", "right", "unmapped", "W", "w", "42", "x", "rocket", "beyond the header"},
      {"A2", "only left"},
      {"A3", "left", "", "", "", "", "old"},
  });
  auto read = ReadParticipantsFromFile(m, file, "RESET");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->readColNum, 4);
  EXPECT_EQ(read->titles, (std::vector<std::string>{"bib", "姓名", "Name", "Team (club)"}));
  ASSERT_EQ(stored().size(), 3u);
  const auto& a = m.Participants[0];
  EXPECT_EQ(a.Name, "right");  // the right-hand column of the same field wins
  EXPECT_EQ(a.Window, "w");    // "Window" matches neither a title nor a key
  EXPECT_EQ(a.Age, 42);
  EXPECT_EQ(a.Team, "rocket");
  // Cells after a row's last non-empty cell are not visited.
  EXPECT_EQ(m.Participants[1].Name, "only left");
  // A visited empty cell overwrites; an age that is no whole number is ignored.
  EXPECT_EQ(m.Participants[2].Name, "");
  EXPECT_EQ(m.Participants[2].Age, 0);
}

TEST_F(ParticipantImportTest, BatchesOfFiveHundredLandInOneTransaction) {
  Rows rows{{"bib", "name", "mobile phone"}};
  for (int i = 1; i <= 1001; ++i)
    rows.push_back({numbered("R", i), numbered("Runner ", i), numbered("1360000", i)});
  auto read = ReadParticipantsFromFile(m, workbook(rows), "RESET");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->addRowNum, 1001);
  ASSERT_EQ(stored().size(), 1001u);
  EXPECT_EQ(m.Participants[1000].ID, 1001u);
  EXPECT_EQ(m.Participants[1000].Bib, "R1001");

  // The last row has the bib of the first: the two batches written before
  // it are rolled back.
  ASSERT_TRUE(DeleteAllParticipants(m));
  rows.back()[0] = "r1";
  auto failed = ReadParticipantsFromFile(m, workbook(rows, "dup.xlsx"), "RESET");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::kBibTwice);
  EXPECT_EQ(count(), 0);
}

TEST_F(ParticipantImportTest, BadWorkbooksGiveAClearAnswerAndWriteNothing) {
  store(R"({"Bib":"KEEP"})");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the import opens it. The content is plain text under an xlsx name, not a ZIP archive.
  std::ofstream(path("text.xlsx")) << "bib,name\nA1,x\n";
  std::vector<xlsx::test::Part> noSheet = xlsx::test::workbookParts({});
  xlsx::test::writeArchive(path("nosheet.xlsx"), noSheet);
  struct Case {
    std::string file;
    std::string message;  // empty: any message
  } cases[] = {
      {path("missing.xlsx"), ""},
      {path("text.xlsx"), ""},
      {path("nosheet.xlsx"), "Excel 文件中没有工作表"},
  };
  for (const auto& c : cases) {
    // The dry run must refuse the same files as the import, with the same message where one is
    // given.
    for (bool dryRun : {true, false}) {
      auto read = dryRun ? ReadParticipantsFromFileTemp(m, c.file, "RESET")
                         : ReadParticipantsFromFile(m, c.file, "RESET");
      ASSERT_FALSE(read) << c.file;
      EXPECT_FALSE(read.error().message.empty());
      if (!c.message.empty()) {
        EXPECT_EQ(read.error().message, c.message);
      }
    }
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(ParticipantImportTest, OddButReadableWorkbooksImport) {
  // A header row only.
  auto headerOnly =
      ReadParticipantsFromFile(m, workbook({{"bib", "name"}}, "header.xlsx"), "RESET");
  ASSERT_TRUE(headerOnly);
  EXPECT_EQ(headerOnly->readRowNum, 0);
  EXPECT_EQ(count(), 0);

  // Rows without a bib (an empty row, a bib of blanks) are left out and
  // counted, by the dry run as by the import.
  std::string gapsFile =
      workbook({{"bib", "name"}, {"A1", "x"}, {}, {"  ", "no bib"}, {"A2", "y"}}, "gaps.xlsx");
  for (bool dryRun : {true, false}) {
    auto gaps = dryRun ? ReadParticipantsFromFileTemp(m, gapsFile, "RESET")
                       : ReadParticipantsFromFile(m, gapsFile, "RESET");
    ASSERT_TRUE(gaps) << gaps.error().message;
    EXPECT_EQ(gaps->readRowNum, 4);
    EXPECT_EQ(gaps->addRowNum, 2);
    EXPECT_EQ(gaps->skipRowNum, 2);
  }
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(m.Participants[1].Bib, "A2");
  ASSERT_TRUE(DeleteAllParticipants(m));

  // 10,000 header cells and a cell as long as a spreadsheet cell may be.
  Rows wide{std::vector<std::string>(10000, "note")};
  wide[0][0] = "bib";
  wide[0][9999] = "name";
  std::string longName(32767, 'n');
  wide.push_back(std::vector<std::string>(10000, "."));
  wide[1][0] = "W1";
  wide[1][9999] = longName;
  auto wideRead = ReadParticipantsFromFile(m, workbook(wide, "wide.xlsx"), "RESET");
  ASSERT_TRUE(wideRead) << wideRead.error().message;
  EXPECT_EQ(wideRead->readColNum, 2);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_TRUE(m.Participants[0].Name == longName) << m.Participants[0].Name.size();
  ASSERT_TRUE(DeleteAllParticipants(m));

  // Bytes that are no UTF-8 in a shared string come through replaced.
  xlsx::test::WorkbookContent content;
  content.sharedStrings = {"<t>bib</t>", "<t>name</t>", "<t>A1</t>", "<t>bad \xff\xfe bytes</t>"};
  content.sheets = {
      {"Sheet1",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>"}};
  xlsx::test::writeArchive(path("bytes.xlsx"), xlsx::test::workbookParts(content));
  auto bytes = ReadParticipantsFromFile(m, path("bytes.xlsx"), "RESET");
  ASSERT_TRUE(bytes) << bytes.error().message;
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(m.Participants[0].Name, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

}  // namespace
}  // namespace tf
