// The timing-device intake: messages of a batch into chip_data and
// socket_get_cmds, and the read times of the devices in Asia/Shanghai.
#include <gtest/gtest.h>

#include "db/database.h"
#include "intake_fixture.h"
#include "model/chip_check.h"
#include "model/shanghai_time.h"
#include "platform/process.h"
#include "support/station.h"
#include "util/utf8_path.h"

namespace tf {
namespace {

const SocketSource kUdp{"UDP", "10.0.0.7", "2222", "3333"};

using IntakeTest = test::IntakeFixture;

// A piece reads device@command@serial@content and ends with a semicolon; an epc content is a read
// time, a comma and the chip code. The two pieces come back as two rows in the order they were
// sent.
TEST_F(IntakeTest, EpcMessagesBecomeChipReadsInOrder) {
  ProcessSocketGetData(
      m, "M7@epc@12@2024-05-01_08:30:00.250,E2801160600002,55;M8@epc@13@2024-05-01_8:30:01.000,AB;",
      kUdp);
  auto rows = reads();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ChipCode, "E2801160600002");
  EXPECT_EQ(formatRfc3339(rows[0].TimeStamp), "2024-05-01T08:30:00.25+08:00");
  EXPECT_EQ(rows[0].MachineId, "M7");
  EXPECT_EQ(rows[0].SourceType, "UDP");
  EXPECT_EQ(rows[0].DeviceIp, "10.0.0.7");
  // The 55 after the first chip code is not taken for a signal strength, and the ports of kUdp do
  // not reach the read's Port: both fields stay 0.
  EXPECT_EQ(rows[0].Rssi, 0);
  EXPECT_EQ(rows[0].Port, 0);
  // The PC's wall clock at intake, cut to milliseconds, read in Shanghai.
  EXPECT_EQ(formatRfc3339(rows[0].SocketGetTime), "2025-03-01T01:30:00.25+08:00");
  // Exact equality holds only while the fixture's clock stands still between the intake and this
  // line.
  EXPECT_EQ(rows[0].CreatedAt, clock->now());
  EXPECT_EQ(rows[1].ChipCode, "AB");
  EXPECT_EQ(formatRfc3339(rows[1].TimeStamp), "2024-05-01T08:30:01+08:00");
}

// The first read has a space in place of the underscore, the second only two digits of
// milliseconds, and the fourth no comma and so no chip code. The good read between them and the
// gun time after them must still be stored.
TEST_F(IntakeTest, AnUnreadableReadTimeLosesOnlyThatRead) {
  ProcessSocketGetData(m,
                       "M7@epc@1@2024-05-01 08:30:00.250,BAD1;"
                       "M7@epc@2@2024-05-01_08:30:00.25,BAD2;"
                       "M7@epc@3@2024-05-01_08:30:00.250,GOOD;"
                       "M7@epc@4@2024-05-01_08:30:00.250;"
                       "M7@gunTime@5@08:00:00;",
                       kUdp);
  auto rows = reads();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ChipCode, "GOOD");
  EXPECT_EQ(cmds("gunTime").size(), 1u);
}

TEST_F(IntakeTest, StatusMessagesMergeInGroupsOfFour) {
  // The epc message in the middle goes to chip_data and does not count towards the four, so date,
  // time, state and ping still complete one group.
  const std::string group =
      "M7@machineDate@3@2024-05-01;M7@machineTime@4@08:30:00;"
      "M7@epc@9@2024-05-01_08:30:00.250,E1;"
      "M7@machineState@5@1,2,3,4,5,6;M7@ping@6@;";
  ProcessSocketGetData(m, group, kUdp);
  auto rows = cmds();
  ASSERT_EQ(rows.size(), 1u);
  const auto& r = rows[0];
  // The merged row keeps the command and serial number of the group's first message. Date and time
  // fill Param1 and Param2, and the six comma-separated state values go to Param3 through Param8.
  EXPECT_EQ(r.Cmd, "machineDate");
  EXPECT_EQ(r.CmdSN, "3");
  EXPECT_EQ(r.Param1, "2024-05-01");
  EXPECT_EQ(r.Param2, "08:30:00");
  EXPECT_EQ((std::vector<std::string>{r.Param3, r.Param4, r.Param5, r.Param6, r.Param7, r.Param8}),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(r.Param9, "");
  EXPECT_EQ(r.SourceType, "UDP");
  EXPECT_EQ(r.PcLocalPort, "2222");
  EXPECT_EQ(r.DevicePort, "3333");
  EXPECT_EQ(reads().size(), 1u);
  // Found by its first command only.
  EXPECT_EQ(cmds("machineTime").size(), 0u);

  // Three status messages alone are dropped with the batch.
  ProcessSocketGetData(m, "M7@machineDate@3@x;M7@machineTime@4@y;M7@machineState@5@1;", kUdp);
  EXPECT_EQ(cmds().size(), 1u);
}

// A gun time is stored at once in a row of its own, with its text cut at the comma and put in
// Param9. The malformed pieces add neither a gun time nor a read, and the last piece counts
// although no semicolon ends it.
TEST_F(IntakeTest, GunTimesAndBadPiecesAndTheUnendedTail) {
  ProcessSocketGetData(m,
                       "M7@gunTime@1@07:30:00,ignored;M7@gunTime@2@07:31:00;"
                       "M7@only@two;\xff\xfe@@@;garbage;"
                       "M7@epc@9@2024-05-01_08:30:00.250,TAIL",
                       {"TCP Client", "127.0.0.1", "", "5000"});
  auto guns = cmds("gunTime");
  ASSERT_EQ(guns.size(), 2u);
  EXPECT_EQ(guns[0].Param9, "07:31:00");  // newest first
  EXPECT_EQ(guns[1].Param9, "07:30:00");
  EXPECT_EQ(guns[0].PcLocalPort, "");
  ASSERT_EQ(reads().size(), 1u);
  EXPECT_EQ(reads()[0].ChipCode, "TAIL");
  EXPECT_EQ(cmds("GUNTIME").size(), 0u);
}

// The two writes have to return quietly on a model without a database, while the list call reports
// the reason to its caller.
TEST_F(IntakeTest, NothingIsStoredWithoutADatabase) {
  Model none;
  ProcessSocketGetData(none, "M7@gunTime@1@07:30:00;", kUdp);
  CreateChipCheckRecord(none, "AB");
  EXPECT_EQ(GetAllChipData(none, -1, 0).error().message, "data base not connected");
}

TEST_F(IntakeTest, ListsHonourLimitAndOrder) {
  for (int i = 0; i < 12; ++i)
    ProcessSocketGetData(m, "M@epc@1@2024-05-01_08:30:00.250,C" + std::to_string(i) + ";", kUdp);
  // The arguments after the model are the limit and the order: 1 puts the newest first, so C11
  // leads, and 0 the oldest. A negative limit such as -5 lifts the limit and all 12 reads come
  // back.
  ASSERT_TRUE(GetAllChipData(m, 10, 1));
  ASSERT_EQ(m.ChipDataRecords.size(), 10u);
  EXPECT_EQ(m.ChipDataRecords.front().ChipCode, "C11");
  ASSERT_TRUE(GetAllChipData(m, -5, 0));
  EXPECT_EQ(m.ChipDataRecords.size(), 12u);
  EXPECT_EQ(m.ChipDataRecords.front().ChipCode, "C0");

  // The empty code is skipped, so four codes leave three records, the newest being A3.
  CreateChipCheckRecords(m, {"A1", "", "A2", "A3"});
  ASSERT_TRUE(GetChipCheckRecord(m, 2, 1));
  ASSERT_EQ(m.ChipCheckRecords.size(), 2u);
  EXPECT_EQ(m.ChipCheckRecords[0].ChipCode, "A3");
  // A limit beyond the 32-bit range is accepted and still returns everything.
  ASSERT_TRUE(GetChipCheckRecord(m, 9999999999, 0));
  EXPECT_EQ(m.ChipCheckRecords.size(), 3u);
}

// The read comes first in the batch and its insert fails for want of the table. The gun time
// behind it must be stored all the same, so one failed insert may not end the batch or block later
// writes.
TEST_F(IntakeTest, FailedInsertsLeaveTheDatabaseUsable) {
  ASSERT_TRUE(m.DB->exec("DROP TABLE chip_data"));
  ProcessSocketGetData(m, "M@epc@1@2024-05-01_08:30:00.250,C;M@gunTime@1@x;", kUdp);
  EXPECT_EQ(cmds("gunTime").size(), 1u);
}

// Only the hour may have a single digit. The month needs two, the milliseconds exactly three, and
// impossible values such as 30 February or hour 24 are refused, not rolled over.
TEST(ShanghaiTime, ReadTimesOfTheDevices) {
  struct Case {
    const char* text;
    const char* want;  // empty: refused
  } cases[] = {
      {"2024-05-01_08:30:00.250", "2024-05-01T08:30:00.25+08:00"},
      {"2024-05-01_8:30:00.000", "2024-05-01T08:30:00+08:00"},
      {"2024-12-31_23:59:59.999", "2024-12-31T23:59:59.999+08:00"},
      {"2024-05-01 08:30:00.250", ""},
      {"2024-05-01_08:30:00.25", ""},
      {"2024-05-01_08:30:00.2500", ""},
      {"2024-5-01_08:30:00.250", ""},
      {"2024-02-30_08:30:00.250", ""},
      {"2024-05-01_24:00:00.000", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto got = ShanghaiZone().parseReadTime(c.text);
    if (*c.want) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().message;
      EXPECT_EQ(formatRfc3339(*got), c.want);
    } else {
      ASSERT_FALSE(got) << c.text;
      // The error has to quote the refused text, so that a log shows what the device sent.
      EXPECT_NE(got.error().message.find(c.text), std::string::npos);
    }
  }
}

// The clock's reading is kept and only its zone replaced: 03:30 at -05:00 becomes 03:30 at +08:00,
// where a true conversion would give 16:30. The nanoseconds are cut, so .123456789 becomes .123.
TEST(ShanghaiTime, WallClockKeepsTheReadingAndCutsToMilliseconds) {
  Time local{1714552200, 123'456'789, -5 * 3600};  // 2024-05-01 03:30:00.123456789 at -05:00
  Time got = ShanghaiZone().wallClock(local);
  EXPECT_EQ(formatRfc3339(got), "2024-05-01T03:30:00.123+08:00");
}

// The station reads the zone database that ships beside the program (on
// Windows, which has none of its own) from its folder whatever that folder
// is called. China kept summer time from 1986 to 1991: only the database
// knows it, the fixed fallback of eight hours east of UTC does not.
TEST(ShanghaiTime, TheZoneDatabaseBesideTheProgramIsReadInAFolderOfAnyName) {
  test::TempDir parent;
  const auto folder = parent.path() / pathOf("赛事站 Marathon");
  std::filesystem::create_directories(folder);
  const auto shipped = std::filesystem::path(TESSAFORM_STATION_DIR) / "tzdata";
  if (std::filesystem::exists(shipped))
    std::filesystem::copy(shipped, folder / "tzdata", std::filesystem::copy_options::recursive);
  const auto before = std::filesystem::current_path();
  // As the station does at its start: it works in its program's folder.
  std::filesystem::current_path(folder);
  const std::string bundled = platform::bundledZoneDatabaseFolder();
  if (!bundled.empty()) useZoneDatabaseFolder(bundled);
  auto summer = ShanghaiZone().parseReadTime("1988-06-01_12:00:00.000");
  std::filesystem::current_path(before);
  ASSERT_TRUE(summer) << summer.error().message;
  EXPECT_EQ(formatRfc3339(*summer), "1988-06-01T12:00:00+09:00");
}

}  // namespace
}  // namespace tf
