/*
 * Exercises the import of participant lists from xlsx workbooks into a model's event database. The
 * tests write workbooks into a temporary directory, pass them to the dry run
 * ReadParticipantsFromFileTemp or to the writing ReadParticipantsFromFile, and compare the
 * returned counts with the rows read back. The fixture's stored() refreshes m.Participants, so
 * lines that look at m.Participants directly depend on a stored() call made after the last write.
 * Failure cases check the row count as well as the message, because an import either lands whole
 * or changes nothing.
 */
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

TEST_F(ParticipantImportTest, ChineseTemplateHasNoBibColumn) {
  std::string file = path("名单模板.xlsx");
  ASSERT_TRUE(CreateXlsx(file, "CHINESE"));
  auto rows = xlsx::test::readWorkbook(file);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->at(0).size(), 17u);
  EXPECT_EQ(rows->at(0).front(), "姓名");
  EXPECT_EQ(rows->at(0).back(), "打印状态");
  EXPECT_EQ(rows->at(1).front(), "Sam Runner");

  auto read = ReadParticipantsFromFile(m, file, "RESET");
  ASSERT_TRUE(read);
  // Two of the 17 headings are not recognised, which leaves 15.
  EXPECT_EQ(read->readColNum, 15);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(m.Participants[0].Bib, "");
  EXPECT_EQ(m.Participants[0].Name, "Sam Runner");
  EXPECT_EQ(m.Participants[0].Window, "");  // 领物窗口 is no synonym
  EXPECT_EQ(m.Participants[0].IsPrint, "");

  // A second row without bib collides with the first: nothing is written.
  ASSERT_TRUE(DeleteAllParticipants(m));
  std::string twoRows = workbook({{"姓名", "性别"}, {"张三", "男"}, {"李四", "女"}});
  // The dry run counts 2 additions although the import below fails. It does not notice that the
  // two rows, both with an empty bib, collide with each other.
  EXPECT_EQ(ReadParticipantsFromFileTemp(m, twoRows, "RESET")->addRowNum, 2);
  auto failed = ReadParticipantsFromFile(m, twoRows, "RESET");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "UNIQUE constraint failed: participant_models.bib");
  EXPECT_EQ(count(), 0);
}

TEST_F(ParticipantImportTest, ModesClassifyByStoredBibExactly) {
  store(R"({"Bib":"A001","Name":"old","City":"Beijing","Team":"t"})");
  std::string file = workbook({{"bib", "姓名", "城市"},
                               {"A001", "new", ""},
                               {"B002", "second", "Xi'an"},
                               {"a001", "lower case", ""}});
  // A001 is stored, and the workbook holds A001, B002 and a001. RESET counts all 3 rows as
  // additions, ADD counts the 2 whose bib is not stored, and UPDATE counts those 2 as additions
  // and A001 as 1 update.
  struct Case {
    std::string mode;
    int64_t add, update;
  } dryRuns[] = {{"RESET", 3, 0}, {"ADD", 2, 0}, {"UPDATE", 2, 1}};
  for (const auto& c : dryRuns) {
    auto read = ReadParticipantsFromFileTemp(m, file, c.mode);
    ASSERT_TRUE(read) << c.mode;
    EXPECT_EQ(read->readRowNum, 3);
    EXPECT_EQ(read->readColNum, 3);
    EXPECT_EQ(read->addRowNum, c.add) << c.mode;
    EXPECT_EQ(read->updateRowNum, c.update) << c.mode;
  }
  EXPECT_EQ(count(), 1);  // the dry run writes nothing
  // Mode names are compared with their letter case: "update" is refused just like the unknown
  // "MERGE", by the dry run and the import alike.
  EXPECT_EQ(ReadParticipantsFromFileTemp(m, file, "MERGE").error().message, "mode value wrong");
  EXPECT_EQ(ReadParticipantsFromFile(m, file, "update").error().message, "mode value wrong");

  // a001 is new by the exact comparison, then upper-cased on insert: the
  // whole import fails, B002 included.
  for (const char* mode : {"RESET", "ADD", "UPDATE"}) {
    auto failed = ReadParticipantsFromFile(m, file, mode);
    ASSERT_FALSE(failed) << mode;
    EXPECT_EQ(failed.error().message, "UNIQUE constraint failed: participant_models.bib");
    EXPECT_EQ(count(), 1) << mode;
    // In UPDATE mode the workbook also renames A001 to "new". Still finding "old" shows that no
    // update outlives the failed insert.
    EXPECT_EQ(stored()[0].Name, "old");
  }

  std::string clean = workbook(
      {{"bib", "姓名", "城市"}, {"A001", "new", ""}, {"b002", "second", "Xi'an"}}, "clean.xlsx");
  auto updated = ReadParticipantsFromFile(m, clean, "UPDATE");
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(updated->addRowNum, 1);
  EXPECT_EQ(updated->updateRowNum, 1);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(m.Participants[0].Name, "new");
  EXPECT_EQ(m.Participants[0].City, "Beijing");  // an empty cell keeps the stored value
  // The workbook has no team column, so the update leaves the stored team alone.
  EXPECT_EQ(m.Participants[0].Team, "t");
  EXPECT_EQ(m.Participants[1].Bib, "B002");  // upper-cased on insert
  EXPECT_EQ(m.Participants[1].City, "Xi'an");

  // ADD skips a row whose bib is already stored instead of failing on it. A001 keeps the name
  // "new" and only C003 is added, which makes 3 rows.
  std::string more =
      workbook({{"bib", "姓名"}, {"A001", "dropped"}, {"C003", "third"}}, "add.xlsx");
  auto added = ReadParticipantsFromFile(m, more, "ADD");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->addRowNum, 1);
  EXPECT_EQ(added->updateRowNum, 0);
  ASSERT_EQ(stored().size(), 3u);
  EXPECT_EQ(m.Participants[0].Name, "new");
  EXPECT_EQ(m.Participants[2].Bib, "C003");
}

TEST_F(ParticipantImportTest, HeaderCellsMapByTitleOrExactKey) {
  std::string file = workbook({
      {"姓名", "Name", "", "Window", "window", "age", "Age", "bib", "Team (club)"},
      {"left", "right", "unmapped", "W", "w", "42", "x", "A1", "rocket", "beyond the header"},
      {"only left"},
      {"left", "", "", "", "", "old", "", "A2"},
  });
  auto read = ReadParticipantsFromFile(m, file, "RESET");
  ASSERT_TRUE(read) << read.error().message;
  // Four of the nine headings are recognised as titles, and `titles` keeps them as written, "Team
  // (club)" included. The lower-case "window" and "age" fill their fields by exact key without
  // being counted.
  EXPECT_EQ(read->readColNum, 4);
  EXPECT_EQ(read->titles, (std::vector<std::string>{"姓名", "Name", "bib", "Team (club)"}));
  // The row "only left" has no bib. It can be stored because it is the only one with an empty bib;
  // a second would break the unique constraint.
  ASSERT_EQ(stored().size(), 3u);
  const auto& a = m.Participants[0];
  EXPECT_EQ(a.Name, "right");  // the right-hand column of the same field wins
  EXPECT_EQ(a.Window, "w");    // "Window" matches neither a title nor a key
  EXPECT_EQ(a.Age, 42);
  // The bracketed part of a heading is dropped before matching, so "Team (club)" fills Team. The
  // tenth cell of this row has no heading and does not make the import fail.
  EXPECT_EQ(a.Team, "rocket");
  // Cells after a row's last non-empty cell are not visited.
  EXPECT_EQ(m.Participants[1].Name, "only left");
  // A visited empty cell overwrites; an age that is no whole number is ignored.
  EXPECT_EQ(m.Participants[2].Name, "");
  EXPECT_EQ(m.Participants[2].Age, 0);
}

// 1001 rows make two full batches of 500 and a third with a single row, so a row lost or doubled
// at a batch boundary would change the count or the last ID.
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

  // The last row collides with the first: the two batches written before it
  // are rolled back with it.
  ASSERT_TRUE(DeleteAllParticipants(m));
  // rows[0] is the header, so the first participant is R1. "r1" differs from it until the insert
  // upper-cases it, and the collision therefore comes only in the third batch.
  rows.back()[0] = "r1";
  auto failed = ReadParticipantsFromFile(m, workbook(rows, "dup.xlsx"), "RESET");
  ASSERT_FALSE(failed);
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
  // A workbook without data rows is a success with nothing read, not an error.
  EXPECT_EQ(headerOnly->readRowNum, 0);
  EXPECT_EQ(count(), 0);

  // An empty row between two rows gives a participant with empty fields.
  auto gaps = ReadParticipantsFromFile(
      m, workbook({{"bib", "name"}, {"A1", "x"}, {}, {"A2", "y"}}, "gaps.xlsx"), "RESET");
  ASSERT_TRUE(gaps) << gaps.error().message;
  // The empty row counts as read and is stored, so 3 rows come from 2 filled ones.
  EXPECT_EQ(gaps->readRowNum, 3);
  ASSERT_EQ(stored().size(), 3u);
  EXPECT_EQ(m.Participants[1].Bib, "");
  // The sections of this test share one database; without clearing it, rows of one would spoil the
  // counts of the next.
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
  // "note" matches no title, so only the first and the last of the 10,000 columns count.
  EXPECT_EQ(wideRead->readColNum, 2);
  ASSERT_EQ(stored().size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure prints the length and not two texts of 32,767
  // characters.
  EXPECT_TRUE(m.Participants[0].Name == longName) << m.Participants[0].Name.size();
  ASSERT_TRUE(DeleteAllParticipants(m));

  // Bytes that are no UTF-8 in a shared string come through replaced.
  xlsx::test::WorkbookContent content;
  // Cells with t="s" hold an index into this list: A1 and B1 point to 0 and 1, the headings, and
  // A2 and B2 to 2 and 3, the values. Reordering the list changes what the cells say.
  content.sharedStrings = {"<t>bib</t>", "<t>name</t>", "<t>A1</t>", "<t>bad \xff\xfe bytes</t>"};
  content.sheets = {
      {"Sheet1",
       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>"}};
  xlsx::test::writeArchive(path("bytes.xlsx"), xlsx::test::workbookParts(content));
  auto bytes = ReadParticipantsFromFile(m, path("bytes.xlsx"), "RESET");
  ASSERT_TRUE(bytes) << bytes.error().message;
  ASSERT_EQ(stored().size(), 1u);
  // Each bad byte becomes its own U+FFFD, which is three bytes in UTF-8, so the two bad bytes turn
  // into six.
  EXPECT_EQ(m.Participants[0].Name, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
}

}  // namespace
}  // namespace tf
