#include "model/host_copy.h"

#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "model/record_sql.h"
#include "model/schema.h"
#include "support/station.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

ParticipantModel runner(uint64_t id, const std::string& bib) {
  ParticipantModel p;
  p.ID = id;
  p.Bib = bib;
  p.Name = "Runner ";
  p.Name.append(bib);
  p.Age = 30;
  p.UserDefinedValue20 = "last";
  p.CreatedAt = *parseRfc3339("2024-05-01T08:30:05.25+08:00");
  return p;
}

// Every row of participant_models as the database holds it, column by
// column in field order.
std::vector<std::string> storedRows(db::Database& db) {
  std::vector<std::string> rows;
  std::string sql = "SELECT ";
  bool first = true;
  for (const auto& f : ParticipantModel::table().fields) {
    sql.append(first ? "quote(" : " || ',' || quote(").append(f.column).append(")");
    first = false;
  }
  sql.append(" FROM participant_models ORDER BY id");
  EXPECT_TRUE(db.query(sql, {}, [&](const db::Row& row) { rows.emplace_back(row.text(0)); }));
  return rows;
}

class HostCopy : public ::testing::Test {
 protected:
  test::TempDir folder;
  Model m;
  void SetUp() override {
    test::fixClock(m);
    ASSERT_TRUE(m.InitDB((folder.path() / "Marathon.zdb").string()));
  }
  // A staged list of the runners; the test fails when staging does.
  StagedParticipants staged(std::vector<ParticipantModel> runners) {
    auto list = StagedParticipants::create(folder.path());
    EXPECT_TRUE(list) << list.error().message;
    EXPECT_TRUE(list->add(runners, test::kTestNow));
    return std::move(*list);
  }
};

// The staged list takes the place of the table's rows, every column exactly
// as an insert of the same records into the table stores it, whatever the
// order of the table's columns in the event file.
TEST_F(HostCopy, AStagedListReplacesTheRowsAsTheyWouldBeStored) {
  std::vector<ParticipantModel> runners{runner(9, "A9"), runner(0, "b-lower"), runner(4, "A4")};
  test::TempDir other;
  auto expected = db::Database::open((other.path() / "expected.zdb").string());
  ASSERT_TRUE(migrateSchema(expected));
  ASSERT_TRUE(insertRecords(expected, std::span<ParticipantModel>(runners), test::kTestNow));
  for (auto& r : runners) r.ID = r.Bib == "b-lower" ? 0 : r.ID;

  // An event file whose table has its columns in another order.
  test::TempDir shuffled;
  const std::string shuffledPath = (shuffled.path() / "Old.zdb").string();
  {
    auto old = db::Database::open(shuffledPath);
    std::string create = createTableSql("participant_models");
    // The same columns with the bib moved last.
    const std::string bib = "`bib` text UNIQUE,";
    auto at = create.find(bib);
    ASSERT_NE(at, std::string::npos);
    create.erase(at, bib.size());
    create.insert(create.find(",PRIMARY KEY"), ",`bib` text UNIQUE");
    ASSERT_TRUE(old.exec(create));
  }
  for (const std::string& path : {(folder.path() / "Marathon.zdb").string(), shuffledPath}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(m.InitDB(path));
    ParticipantModel before = runner(1, "OLD");
    ASSERT_TRUE(insertRecord(*m.DB, before, test::kTestNow));
    auto list = staged(runners);
    ASSERT_TRUE(ReplaceAllParticipants(m, list));
    EXPECT_EQ(storedRows(*m.DB), storedRows(expected));
    // The event file holds no trace of the staging file.
    EXPECT_FALSE(m.DB->run("SELECT 1 FROM staged.participant_models"));
  }
}

TEST_F(HostCopy, AListTheTableWouldRefuseIsRefusedWhileStagedAndLeavesNoFile) {
  fs::path file;
  {
    auto list = StagedParticipants::create(folder.path());
    ASSERT_TRUE(list);
    file = list->path();
    EXPECT_TRUE(fs::exists(file));
    std::vector<ParticipantModel> twice{runner(1, "X1"), runner(2, "X1")};
    auto added = list->add(twice, test::kTestNow);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message, "UNIQUE constraint failed: participant_models.bib");
  }
  EXPECT_FALSE(fs::exists(file));
}

// Settings and files from the host are stored together or not at all.
TEST_F(HostCopy, PulledSettingsAndFilesAreStoredTogether) {
  Setting own;
  own.Name = "Own";
  own.Category = "Desk";
  ASSERT_TRUE(insertRecord(*m.DB, own, test::kTestNow));
  FileResources logo;
  logo.FileName = "logo.png";
  logo.FileBody = "own";
  ASSERT_TRUE(insertRecord(*m.DB, logo, test::kTestNow));

  auto pulledSetting = [](const std::string& name, const std::string& category) {
    Setting s;
    s.Name = name;
    s.Category = category;
    return s;
  };
  auto pulledFile = [](const std::string& name, const std::string& body) {
    FileResources f;
    f.FileName = name;
    f.FileBody = body;
    return f;
  };
  auto names = [&] {
    std::vector<std::string> out;
    auto settings = selectLive<Setting>(*m.DB);
    auto files = selectLive<FileResources>(*m.DB);
    for (const auto& s : *settings) out.push_back(s.Name);
    for (const auto& f : *files)
      out.push_back(std::string(f.FileName).append("=").append(f.FileBody));
    return out;
  };

  // A failing insert of a file takes the settings back too.
  ASSERT_TRUE(
      m.DB->exec("CREATE TRIGGER refuse BEFORE INSERT ON file_resources WHEN "
                 "NEW.file_name = 'bad.png' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  auto failed = StorePulledSettingsAndFiles(m, {pulledSetting("Half", "Contest")},
                                            {pulledFile("bad.png", "x")});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "refused");
  EXPECT_EQ(names(), (std::vector<std::string>{"Own", "logo.png=own"}));

  auto stored = StorePulledSettingsAndFiles(
      m,
      {pulledSetting("Half", "Contest"), pulledSetting("Theirs", "Event"),
       pulledSetting("Default Contest", "Contest")},
      {pulledFile("logo.png", "theirs"), pulledFile("map.png", "map"),
       pulledFile("map.png", "again")});
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(*stored, 1u);
  EXPECT_EQ(names(), (std::vector<std::string>{"Half", "logo.png=own", "map.png=map"}));
}

}  // namespace
}  // namespace tf
