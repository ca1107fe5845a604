#include "model/distribute.h"

#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "model/record_list_json.h"
#include "model/record_sql.h"
#include "support/station.h"

namespace tf {
namespace {

constexpr const char* kUuid1 = "6f1c2a9e-3b7d-4c1e-9a55-0d2f8e7b6a41";
constexpr const char* kUuid2 = "0b8e4c2d-1f3a-4e6b-8c9d-7a5e3f1b2c60";

class DistributeTest : public ::testing::Test {
 protected:
  Model m;
  void SetUp() override {
    // Set before the first write, so the times stored by the tests are the ones they compare with.
    test::fixClock(m);
    ASSERT_TRUE(m.InitDB(""));
  }

  // The representative's details sit in the three user-defined values, from which a pick-up copies
  // them.
  ParticipantModel& add(const std::string& bib, const std::string& name = "Runner") {
    auto& p = participants.emplace_back();
    p.Bib = bib;
    p.Name = name;
    p.Gender = "F";
    p.Contest = "marathon";
    p.IdCode = "110101199003070012";
    p.UserDefinedValue1 = "Rep " + name;
    p.UserDefinedValue2 = "rep-id";
    p.UserDefinedValue3 = "rep-phone";
    EXPECT_TRUE(insertRecord(*m.DB, p, test::kTestNow));
    return p;
  }
  std::vector<DistributeData> records() {
    EXPECT_TRUE(GetAllDistributeData(m, -1));
    return m.DistributeRecords;
  }
  std::string isPrint(const std::string& bib) {
    const db::Value params[] = {std::string_view(bib)};
    auto rows = selectLive<ParticipantModel>(*m.DB, "bib = ?", params);
    return rows->empty() ? "<none>" : rows->front().IsPrint;
  }

  // A deque, because add returns references to its elements and appending to a deque leaves those
  // valid; a growing vector would move them.
  std::deque<ParticipantModel> participants;
};

// The UUID decides whether a pick-up is new, not the bib: repeating a call with the same UUID
// succeeds without adding a row, while a new UUID for the same bib adds one.
TEST_F(DistributeTest, PickUpCopiesTheRunnerOnceUnderItsUuid) {
  add("A001", "Li Lei");
  ASSERT_TRUE(CreatDistributeData(m, "A001", kUuid1));
  ASSERT_TRUE(CreatDistributeData(m, "A001", kUuid1));  // same UUID: nothing more
  // Later changes of the participant leave the record as it was.
  ASSERT_TRUE(
      m.DB->run("UPDATE participant_models SET name = 'Changed', user_defined_value1 = 'X'"));

  auto rows = records();
  ASSERT_EQ(rows.size(), 1u);
  const auto& r = rows[0];
  EXPECT_EQ(r.UUID, kUuid1);
  EXPECT_EQ(r.Bib, "A001");
  EXPECT_EQ(r.Name, "Li Lei");
  EXPECT_EQ(r.Gender, "F");
  EXPECT_EQ(r.Contest, "marathon");
  EXPECT_EQ(r.IdCode, "110101199003070012");
  EXPECT_EQ(r.RepresentativeName, "Rep Li Lei");
  EXPECT_EQ(r.RepresentativeIdCode, "rep-id");
  EXPECT_EQ(r.RepresentativePhone, "rep-phone");
  // The wall clock of the clock's own offset.
  EXPECT_EQ(r.PrintTime, "2025-03-01 09:30:00");
  EXPECT_EQ(r.CreatedAt, test::kTestNow);

  // A second pick-up of the same runner is a second record.
  ASSERT_TRUE(CreatDistributeData(m, "A001", kUuid2));
  EXPECT_EQ(records().size(), 2u);
}

// Recording a pick-up counts as success when the bib is unknown or empty, or no database is open.
// Listing and marking are stricter and return an error without a database.
TEST_F(DistributeTest, NothingIsRecordedWithoutARunnerOrADatabase) {
  EXPECT_TRUE(CreatDistributeData(m, "NOBODY", kUuid1));
  EXPECT_TRUE(CreatDistributeData(m, "", kUuid1));
  EXPECT_TRUE(records().empty());
  Model closed;
  EXPECT_TRUE(CreatDistributeData(closed, "A001", kUuid1));
  EXPECT_EQ(GetAllDistributeData(closed, -1).error().message, "data base not connected");
  EXPECT_EQ(SetIsPrint(closed, "A001").error().message, "data base not connected");
}

TEST_F(DistributeTest, AFailedInsertIsReported) {
  add("A001");
  // The trigger rejects the insert inside SQLite, and its text must come through unchanged as the
  // error message.
  ASSERT_TRUE(
      m.DB->exec("CREATE TRIGGER refuse BEFORE INSERT ON distribute_data "
                 "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
  auto created = CreatDistributeData(m, "A001", kUuid1);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, "disk refused");
}

// The bib is matched by exact case, and a participant marked as deleted counts as not found.
// Marking one runner leaves the others as they were.
TEST_F(DistributeTest, SetIsPrintMarksTheLiveRunner) {
  add("A001");
  add("A002");
  ASSERT_TRUE(SetIsPrint(m, "A001"));
  EXPECT_EQ(isPrint("A001"), "1");
  EXPECT_EQ(isPrint("A002"), "");
  EXPECT_EQ(SetIsPrint(m, "a002").error().message, "record not found");
  ASSERT_TRUE(
      m.DB->run("UPDATE participant_models SET deleted_at = '2024-01-01 00:00:00+00:00' "
                "WHERE bib = 'A002'"));
  EXPECT_EQ(SetIsPrint(m, "A002").error().message, "record not found");
}

// A negative limit means no limit, while 0 gives an empty list. The value 9999999999 does not fit
// in 32 bits, so it would show a narrowing of the limit on its way to the query.
TEST_F(DistributeTest, ListingKeepsTheOldestFirstUpToTheLimit) {
  add("A001");
  const char* uuids[] = {kUuid1, kUuid2, "11111111-2222-4333-8444-555555555555"};
  for (const char* u : uuids) ASSERT_TRUE(CreatDistributeData(m, "A001", u));
  struct Case {
    int64_t limit;
    std::vector<std::string> uuids;
  } cases[] = {{-1, {uuids[0], uuids[1], uuids[2]}},
               {9999999999, {uuids[0], uuids[1], uuids[2]}},
               {2, {uuids[0], uuids[1]}},
               {0, {}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(GetAllDistributeData(m, c.limit));
    std::vector<std::string> got;
    for (const auto& r : m.DistributeRecords) got.push_back(r.UUID);
    EXPECT_EQ(got, c.uuids) << c.limit;
  }
}

DistributeData incoming(const std::string& uuid, const std::string& bib,
                        const std::string& createdAt) {
  DistributeData d;
  // The ID of 77 and the print time of 1999 are markers: a stored record that shows either was
  // copied blindly from the incoming one.
  d.ID = 77;
  d.UUID = uuid;
  d.Bib = bib;
  d.Name = "From " + bib;
  d.RepresentativePhone = "555";
  d.PrintTime = "1999-01-01 00:00:00";
  d.CreatedAt = *parseRfc3339(createdAt);
  return d;
}

// The first record is already present and the second is new. Only the second is inserted, but both
// bibs are marked, so the marking does not depend on an insert.
TEST_F(DistributeTest, BatchAddsWhatIsMissingAndMarksEveryBib) {
  add("A001");
  add("A002");
  ASSERT_TRUE(CreatDistributeData(m, "A001", kUuid1));
  std::vector<DistributeData> batch{incoming(kUuid1, "A001", "2024-05-01T08:30:05+08:00"),
                                    incoming(kUuid2, "A002", "2024-05-01T08:30:05.25+08:00")};
  ASSERT_TRUE(writeDataToDistributeRecords(m, batch));
  auto rows = records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name, "Runner");  // the one already present is untouched
  EXPECT_EQ(rows[1].UUID, kUuid2);
  EXPECT_EQ(rows[1].Name, "From A002");
  EXPECT_EQ(rows[1].RepresentativePhone, "555");
  // Derived from the incoming creation time and not from the incoming print time:
  // 08:30:05.25+08:00 keeps its local hour and loses the fraction. The stored creation time is
  // that of the local clock.
  EXPECT_EQ(rows[1].PrintTime, "2024-05-01 08:30:05");  // wall clock of the incoming offset
  EXPECT_EQ(rows[1].CreatedAt, test::kTestNow);
  EXPECT_NE(rows[1].ID, 77u);
  EXPECT_EQ(isPrint("A001"), "1");
  EXPECT_EQ(isPrint("A002"), "1");

  EXPECT_TRUE(writeDataToDistributeRecords(m, {}));
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(DistributeTest, BatchFailureRollsBackAndMarksNobody) {
  add("A001");
  ASSERT_TRUE(
      m.DB->exec("CREATE TRIGGER refuse BEFORE INSERT ON distribute_data "
                 "WHEN NEW.bib = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  std::vector<DistributeData> batch{incoming(kUuid1, "A001", "2024-05-01T08:30:05Z"),
                                    incoming(kUuid2, "BAD", "2024-05-01T08:30:05Z")};
  auto written = writeDataToDistributeRecords(m, batch);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "refused");
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(isPrint("A001"), "");

  // A failure in the marking takes the batch's records back too: a batch
  // is stored whole or not at all.
  ASSERT_TRUE(
      m.DB->exec("DROP TRIGGER refuse; CREATE TRIGGER refuseMark BEFORE UPDATE ON "
                 "participant_models BEGIN SELECT RAISE(ABORT, 'no marks'); END"));
  written = writeDataToDistributeRecords(m, batch);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "no marks");
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(isPrint("A001"), "");
}

// An event file of a station that kept neither station names nor marks:
// its pick-ups are read with empty ones, still count as handed out, and are
// never sent again to the host or the platform.
TEST(DistributeOlderFiles, PickUpsWithoutStationOrMarksAreReadAsHandedOutAndAlreadyTold) {
  test::TempDir dir;
  const std::string path = (dir.path() / "Older.zdb").string();
  {
    auto older = db::Database::open(path);
    ASSERT_TRUE(older.exec(
        "CREATE TABLE participant_models (id integer, created_at datetime, updated_at datetime, "
        "deleted_at datetime, bib text UNIQUE, name text, is_print text, PRIMARY KEY (id));"
        "INSERT INTO participant_models (bib, name, is_print) VALUES ('A001', 'Ann', '1'), "
        "('A002', 'Bo', '');"
        "CREATE TABLE distribute_data (id integer, created_at datetime, updated_at datetime, "
        "deleted_at datetime, uuid uuid, name text, gender text, contest text, bib text, "
        "id_code text, representative_name text, representative_id_code text, "
        "representative_phone text, print_time text, PRIMARY KEY (id));"
        "INSERT INTO distribute_data (created_at, updated_at, uuid, name, bib, print_time) VALUES "
        "('2024-05-01 08:30:05+08:00', '2024-05-01 08:30:05+08:00', '" +
        std::string(kUuid1) + "', 'Ann', 'A001', '2024-05-01 08:30:05')"));
  }
  Model m;
  test::fixClock(m);
  ASSERT_TRUE(m.InitDB(path));
  ASSERT_TRUE(GetAllDistributeData(m, -1));
  ASSERT_EQ(m.DistributeRecords.size(), 1u);
  EXPECT_EQ(m.DistributeRecords[0].Station, "");
  EXPECT_EQ(m.DistributeRecords[0].Again, "");
  auto before = FindPickUp(m, "A001");
  ASSERT_TRUE(before && *before);
  EXPECT_EQ((*before)->Station, "");
  EXPECT_EQ((*before)->PrintTime, "2024-05-01 08:30:05");
  auto claimed = ClaimPickUp(m, "A001", kUuid2, {"desk-1", false, false, false});
  ASSERT_TRUE(claimed);
  EXPECT_TRUE(claimed->has_value());
  auto counts = CountPendingPickUps(m);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->HostPending, 0);
  EXPECT_EQ(counts->PlatformPending, 0);
  EXPECT_TRUE(PendingForHost(m)->empty());
  EXPECT_TRUE(PendingPlatformNotices(m, 10)->empty());
}

// A merge from a station that sends neither station names nor the second
// ticket mark: its pick-ups are stored with an empty station, and a runner
// it handed out again is a double hand-out, never a second ticket.
TEST_F(DistributeTest, PickUpsMergedFromAnOlderStationCountAsHandOuts) {
  add("A001");
  ASSERT_TRUE(RecordPickUp(m, "A001", kUuid1, {"desk-1", false, false, false}));
  auto older = decodeRecordList<DistributeData>(
      R"([{"ID":3,"CreatedAt":"2024-05-01T08:30:05+08:00","UpdatedAt":"2024-05-01T08:30:05+08:00",)"
      R"("DeletedAt":null,"UUID":")" +
          std::string(kUuid2) +
          R"(","Name":"Runner","Gender":"F","Contest":"marathon","Bib":"A001","IdCode":"",)"
          R"("RepresentativeName":"","RepresentativeIdCode":"","RepresentativePhone":"",)"
          R"("PrintTime":"2024-05-01 08:30:05"}])",
      "");
  ASSERT_TRUE(older) << older.error().message;
  ASSERT_TRUE(writeDataToDistributeRecords(m, older->records));
  auto rows = records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Station, "");
  EXPECT_EQ(rows[1].Again, "");
  auto doubles = ListDoubleHandOuts(m);
  ASSERT_TRUE(doubles);
  ASSERT_EQ(doubles->size(), 1u);
  EXPECT_EQ((*doubles)[0].Bib, "A001");
  ASSERT_EQ((*doubles)[0].PickUps.size(), 2u);
  EXPECT_EQ((*doubles)[0].PickUps[0].Station, "desk-1");
  EXPECT_EQ((*doubles)[0].PickUps[1].Station, "");
}

TEST(DistributeRecord, TagMapAndValues) {
  auto keys = DistributeData::getTagMap2("zk_key");
  EXPECT_EQ(keys["bib"], "Bib");
  EXPECT_EQ(keys["PrintTime"], "PrintTime");
  EXPECT_EQ(keys["Representative IdCode"], "RepresentativeIdCode");
  EXPECT_EQ(keys[""], "HostPending");  // the last field without a key
  EXPECT_EQ(keys.size(), 10u);
  auto titles = DistributeData::getTagMap2("zk_key_chinese");
  EXPECT_EQ(titles["项目"], "Contest");
  EXPECT_EQ(titles["代领人手机号"], "RepresentativePhone");

  DistributeData d;
  d.Bib = "A001";
  d.UUID = kUuid1;
  EXPECT_EQ(d.getValue2("Bib"), "A001");
  EXPECT_EQ(d.getValue2("UUID"), kUuid1);
  EXPECT_EQ(d.getValue2("ID"), "");
  EXPECT_EQ(d.getValue2("Nope"), "");
}

}  // namespace
}  // namespace tf
