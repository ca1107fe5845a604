/*
 * Round-trips rows through SheetWriter and Workbook on real files, then checks what the writer
 * refuses and what it leaves on disk. Calls run in a fixed order: create, writeRow for the rows
 * from top to bottom, then save, after which further writes and saves fail. The fixture gives each
 * test its own temporary directory, so a listing shows exactly which files a writer left.
 */
#include "xlsx/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "read_rows.h"
#include "support/station.h"
#include "xlsx/reader.h"

namespace tf::xlsx {
namespace {

using test::Rows;

class WriterTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) { return (dir_.path() / name).string(); }
  // The directory iterator has no fixed order, so comparing this result with a list is dependable
  // only for at most one file.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  tf::test::TempDir dir_;
};

TEST_F(WriterTest, WrittenRowsReadBackAsWritten) {
  std::string longText(32767, 'y');
  auto writer = SheetWriter::create(path("export.xlsx"), "名单");
  ASSERT_TRUE(writer) << writer.error().message;
  ASSERT_TRUE(writer->writeRow({"bib", "name", "ID Code", "mobile phone", "note"}));
  ASSERT_TRUE(writer->writeRow({"A001", "张三", "320901198808180011", "13812345678", " padded "}));
  ASSERT_TRUE(writer->writeRow({}));
  ASSERT_TRUE(writer->writeRow({"007", "", "", "a & b < c > \"d\"", "two\r\nlines\tand tab"}));
  // Trailing empty cells are not read back, so this row returns as {"x"}, while the empty cells
  // before a filled one above keep their places.
  ASSERT_TRUE(writer->writeRow({"x", "", ""}));
  // XML cannot hold the bell character and \xFF is not valid UTF-8, so both return as U+FFFD. XLSX
  // strings use _x0041_ as an escape for A, so the literal text survives only if the writer
  // escapes its underscore.
  ASSERT_TRUE(writer->writeRow({"bell\x07", "bad \xFF byte", "_x0041_ _x005F_x_x12"}));
  ASSERT_TRUE(writer->writeRow({longText}));
  ASSERT_TRUE(writer->save());

  auto workbook = Workbook::open(path("export.xlsx"));
  ASSERT_TRUE(workbook) << workbook.error().message;
  EXPECT_EQ(workbook->sheetNames(), (std::vector<std::string>{"名单"}));
  auto rows = test::readSheet(*workbook);
  ASSERT_TRUE(rows) << rows.error().message;
  Rows expected = {
      {"bib", "name", "ID Code", "mobile phone", "note"},
      {"A001", "张三", "320901198808180011", "13812345678", " padded "},
      {},
      {"007", "", "", "a & b < c > \"d\"", "two\r\nlines\tand tab"},
      {"x"},
      {"bell\uFFFD", "bad \uFFFD byte", "_x0041_ _x005F_x_x12"},
  };
  // The extra row is longText, compared apart through a bool so that a failure does not print
  // 32767 characters.
  ASSERT_EQ(rows->size(), expected.size() + 1);
  EXPECT_TRUE(rows->back() == std::vector<std::string>{longText}) << "the longest cell";
  rows->pop_back();
  EXPECT_EQ(*rows, expected);
  EXPECT_EQ(files(), std::vector<std::string>{"export.xlsx"});
}

TEST_F(WriterTest, SavingReplacesAnEarlierFile) {
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the writer starts.
  std::ofstream(path("export.xlsx")) << "an older export";
  auto writer = SheetWriter::create(path("export.xlsx"));
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->writeRow({"bib"}));
  ASSERT_TRUE(writer->save());
  auto workbook = Workbook::open(path("export.xlsx"));
  ASSERT_TRUE(workbook) << workbook.error().message;
  EXPECT_EQ(workbook->sheetNames(), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(*test::readSheet(*workbook), (Rows{{"bib"}}));
  EXPECT_EQ(files(), std::vector<std::string>{"export.xlsx"});
}

TEST_F(WriterTest, ErrorsAreTheWriterMessages) {
  auto badName = SheetWriter::create(path("a.xlsx"), "a/b");
  ASSERT_FALSE(badName);
  EXPECT_EQ(badName.error().message, "the sheet name contains one of the characters []:*?/\\");
  EXPECT_FALSE(SheetWriter::create(path("a.xlsx"), std::string(32, 's')));
  EXPECT_TRUE(SheetWriter::create(path("a.xlsx"), std::string(31, 's')));

  auto writer = SheetWriter::create(path("a.xlsx"));
  ASSERT_TRUE(writer);
  std::string megabyte(1 << 20, 'x');
  auto tooLong = writer->writeRow({"bib", megabyte});
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message, "a cell holds more than 32767 characters");
  std::vector<std::string_view> wide(16385, "c");
  auto tooWide = writer->writeRow(wide);
  ASSERT_FALSE(tooWide);
  EXPECT_EQ(tooWide.error().message, "the row has more than 16384 cells");

  auto nowhere = SheetWriter::create(path("no-such-folder/a.xlsx"));
  ASSERT_TRUE(nowhere);
  ASSERT_TRUE(nowhere->writeRow({"bib"}));
  auto saved = nowhere->save();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("cannot save " + path("no-such-folder/a.xlsx") + ": "),
            std::string::npos)
      << saved.error().message;

  // The two refused rows have not ended the writer: it can still save, once.
  ASSERT_TRUE(writer->save());
  EXPECT_FALSE(writer->writeRow({"late"}));
  EXPECT_FALSE(writer->save());
}

TEST_F(WriterTest, AnUnsavedWorkbookLeavesNoFile) {
  {
    // The inner scope destroys the writer before the directory is listed.
    auto writer = SheetWriter::create(path("draft.xlsx"));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->writeRow({"bib"}));
  }
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace tf::xlsx
