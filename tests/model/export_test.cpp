#include "model/export.h"
#include "model/model.h"

#include <gtest/gtest.h>

#include "model/participant.h"
#include "support/station.h"
#include "xlsx/read_rows.h"

namespace tf {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ExportTest : public ::testing::Test {
 protected:
  Model m;
  test::TempDir dir;
  void SetUp() override { ASSERT_TRUE(m.InitDB("")); }

  std::string path(const std::string& name) const { return (dir.path() / name).string(); }

  Rows read(const std::string& file) {
    auto rows = xlsx::test::readWorkbook(file);
    EXPECT_TRUE(rows) << rows.error().message;
    // An unreadable file gives an empty table after the failure is noted, so the size checks in
    // the tests stop them before they index into a row.
    return rows.value_or(Rows{});
  }
  // A failed assertion here leaves only this helper; the calling test carries on.
  void run(const std::string& sql) { ASSERT_TRUE(m.DB->exec(sql)); }
};

TEST_F(ExportTest, ParticipantsWithEveryKeyedField) {
  std::string file = path("participants_export.xlsx");
  // An empty table still produces a workbook, with the headings as its only row.
  ASSERT_EQ(ExportParticipants(m, file).value_or(""), file);
  Rows empty = read(file);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0], (std::vector<std::string>{
                          "bib",           "name",     "gender",       "contest",    "chip code",
                          "ID type",       "ID Code",  "mobile phone", "nation",     "city",
                          "team",          "birthday", "age group",    "start zone", "email",
                          "clothing size", "window",   "Is Print",     "age",        "type"}));

  // UserDefinedValue1 is set to show that a field without an export key gets no column: its text
  // must not turn up in the row below.
  ASSERT_TRUE(CreateParticipant(m, R"({"Bib":"A001","Name":"李雷","IdCode":"110101198808180011",
      "MobilePhone":"13600000000","Age":42,"Type":"elite","UserDefinedValue1":"not exported"})"));
  // Stored with a deletion time, so the row exists in the table but must be skipped by the export.
  ASSERT_TRUE(CreateParticipant(m, R"({"Bib":"A002","DeletedAt":"2024-01-01T00:00:00Z"})"));
  ASSERT_TRUE(CreateParticipant(m, R"({"Bib":"A003","Name":"Sam"})"));
  ASSERT_TRUE(ExportParticipants(m, file));  // replaces the earlier file
  Rows rows = read(file);
  ASSERT_EQ(rows.size(), 3u);  // the marked row is left out
  EXPECT_EQ(rows[1], (std::vector<std::string>{"A001",
                                               "李雷",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "110101198808180011",
                                               "13600000000",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "42",
                                               "elite"}));
  EXPECT_EQ(rows[2][0], "A003");
  // Column 18 is the age. An age that was never given comes out as 0, whereas missing texts are
  // empty cells.
  EXPECT_EQ(rows[2][18], "0");
  // Written from the rows: no list of the participants is kept.
  EXPECT_TRUE(m.Participants.empty());
}

// The export joins participants to the latest check of their chip. A chip without a check (C9) and
// a check without a participant (NOBODY) give no row.
TEST_F(ExportTest, ChipCheckShowsEachChipsLatestCheckPerParticipant) {
  run("INSERT INTO participant_models (bib, name, gender, contest, chip_code) VALUES "
      "('A1', 'Li', 'M', 'marathon', 'C1'), ('A2', 'Han', 'F', 'half', 'C2'), "
      "('A3', 'Twin', 'F', 'half', 'C2'), ('A4', 'Late', 'M', '10k', 'C3'), "
      "('A5', 'No check', 'M', '10k', 'C9')");
  // C1 has two checks and only the one at 10:05:00.5 counts, shown without its fraction. The
  // expected rows are A4 twice, A1, then A2 and A3, which with the heading makes six.
  run("INSERT INTO chip_check_record_models (created_at, chip_code) VALUES "
      "('2025-03-01 10:00:00+08:00', 'C1'), ('2025-03-01 10:05:00.5+08:00', 'C1'), "
      "('2025-03-01 09:00:00+08:00', 'C2'), "
      "('2025-03-01 11:00:00+08:00', 'C3'), ('2025-03-01 11:00:00+08:00', 'C3'), "
      "('2025-03-01 12:00:00+08:00', 'NOBODY')");
  std::string file = path("participantsChip_export.xlsx");
  ASSERT_EQ(ExportParticipantsChip(m, file).value_or(""), file);
  Rows rows = read(file);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Bib", "Name", "Gender", "Contest", "ChipCode",
                                               "Created_At"}));
  // Latest first; two records of C3 at the same latest time both count.
  EXPECT_EQ(rows[1],
            (std::vector<std::string>{"A4", "Late", "M", "10k", "C3", "2025-03-01 11:00:00"}));
  EXPECT_EQ(rows[2][0], "A4");
  EXPECT_EQ(rows[3],
            (std::vector<std::string>{"A1", "Li", "M", "marathon", "C1", "2025-03-01 10:05:00"}));
  // One chip held by two participants: one row each.
  EXPECT_EQ(rows[4][4], "C2");
  EXPECT_EQ(rows[5][4], "C2");
  // Both holders of C2 have the same check time, so the test asks only for two different bibs and
  // not for their order.
  EXPECT_NE(rows[4][0], rows[5][0]);
}

TEST_F(ExportTest, PickUpRecordsWithTheirKeys) {
  run("INSERT INTO distribute_data (uuid, name, gender, contest, bib, id_code, "
      "representative_name, "
      "representative_id_code, representative_phone, print_time) VALUES "
      "('8d3f1c52-6a0e-4f4b-9a43-2f8f0d3b7c11', '李雷', 'M', 'marathon', 'A001', 'X1', 'Rep', "
      "'R1', '139', '2025-03-01 09:30:00')");
  std::string file = path("distributeRecords_export.xlsx");
  ASSERT_TRUE(ExportDistributeRecords(m, file));
  Rows rows = read(file);
  ASSERT_EQ(rows.size(), 2u);
  // The UUID is stored but not exported, since only fields with a key become columns.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "gender", "contest", "bib", "ID Code",
                                               "Representative Name", "Representative IdCode",
                                               "Representative Phone", "PrintTime"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"李雷", "M", "marathon", "A001", "X1", "Rep", "R1",
                                               "139", "2025-03-01 09:30:00"}));
  EXPECT_TRUE(m.DistributeRecords.empty());  // written from the rows, no list kept
}

TEST_F(ExportTest, AFailedReadOrSaveLeavesNoFile) {
  // Both participant exports read this table, so each has to fail in its query. The database's
  // message is passed on, and no partly written file may remain.
  run("DROP TABLE participant_models");
  std::string file = path("participants_export.xlsx");
  auto failed = ExportParticipants(m, file);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no such table: participant_models");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(ExportParticipantsChip(m, path("chip.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(path("chip.xlsx")));
  // Here the query works and the save fails: the table is intact, but the target folder does not
  // exist and is not created.
  EXPECT_FALSE(ExportDistributeRecords(m, path("no/such/folder/x.xlsx")));
}

}  // namespace
}  // namespace tf
