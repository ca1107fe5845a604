#include "model/schema.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/model.h"
#include "model/record_sql.h"
#include "model/settings.h"

namespace tf {
namespace {

struct Column {
  std::string name, type;
  bool operator==(const Column&) const = default;
};

// Collects the first column of each row as text. The check is an EXPECT because a gtest ASSERT
// cannot be used in a function that returns a value; after a failed query the caller gets whatever
// rows had arrived.
std::vector<std::string> strings(db::Database& db, const std::string& sql) {
  std::vector<std::string> out;
  EXPECT_TRUE(db.query(sql, {}, [&](const db::Row& r) { out.emplace_back(r.text(0)); }));
  return out;
}

TEST(Schema, ColumnNamesFollowTheFieldNames) {
  // A run of capitals stays one word (CmdSN gives cmd_sn), an underscore already present is not
  // doubled (CP_More gives cp_more), and digits stay attached to the word before them
  // (UserDefinedValue10 gives user_defined_value10). Existing files are matched by these names, so
  // a changed rule would look like missing columns.
  std::pair<const char*, const char*> cases[] = {{"IdCode", "id_code"},
                                                 {"CmdSN", "cmd_sn"},
                                                 {"CP_More", "cp_more"},
                                                 {"UUID", "uuid"},
                                                 {"UserDefinedValue10", "user_defined_value10"},
                                                 {"CP1", "cp1"},
                                                 {"DeviceIp", "device_ip"},
                                                 {"PcLocalPort", "pc_local_port"},
                                                 {"ID", "id"},
                                                 {"StartDateTimeGun", "start_date_time_gun"},
                                                 {"IsPrint", "is_print"}};
  for (auto [field, column] : cases) EXPECT_EQ(columnNameOf(field), column) << field;
}

TEST(Schema, NewEventFileHasTheEightTablesInOrder) {
  auto db = db::Database::open("");
  ASSERT_TRUE(migrateSchema(db));
  EXPECT_EQ(strings(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            (std::vector<std::string>{"participant_models", "chip_check_record_models", "chip_data",
                                      "distribute_data", "settings", "file_resources",
                                      "socket_get_cmds", "results"}));
  EXPECT_EQ(strings(db,
                    "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                    "ORDER BY name"),
            (std::vector<std::string>{
                "idx_chip_check_record_models_deleted_at", "idx_chip_data_deleted_at",
                "idx_distribute_data_bib", "idx_distribute_data_deleted_at",
                "idx_distribute_data_host_pending", "idx_distribute_data_platform_pending",
                "idx_distribute_data_uuid", "idx_file_resources_deleted_at",
                "idx_participant_models_contest", "idx_participant_models_deleted_at",
                "idx_settings_deleted_at", "idx_socket_get_cmds_deleted_at"}));
  // The unique index on uuid, and UNIQUE columns bib (twice) and file_name.
  EXPECT_EQ(strings(db, "SELECT sql FROM sqlite_master WHERE name = 'idx_distribute_data_uuid'")
                .at(0)
                .find("UNIQUE"),
            7u);
  EXPECT_EQ(strings(db,
                    "SELECT name FROM sqlite_master WHERE name LIKE 'sqlite_autoindex%' "
                    "ORDER BY name"),
            (std::vector<std::string>{"sqlite_autoindex_file_resources_1",
                                      "sqlite_autoindex_participant_models_1",
                                      "sqlite_autoindex_results_1"}));

  std::vector<Column> settings;
  ASSERT_TRUE(db.query("SELECT name, lower(type) FROM pragma_table_info('settings')", {},
                       [&](const db::Row& r) {
                         settings.push_back({std::string(r.text(0)), std::string(r.text(1))});
                       }));
  EXPECT_EQ(settings, (std::vector<Column>{{"id", "integer"},
                                           {"created_at", "datetime"},
                                           {"updated_at", "datetime"},
                                           {"deleted_at", "datetime"},
                                           {"name", "text"},
                                           {"category", "text"},
                                           {"description", "text"},
                                           {"value", "text"}}));
  EXPECT_EQ(
      strings(db, "SELECT lower(type) FROM pragma_table_info('distribute_data') WHERE name='uuid'"),
      std::vector<std::string>{"uuid"});
  EXPECT_EQ(strings(db, "SELECT count(*) FROM pragma_table_info('participant_models')"),
            std::vector<std::string>{"44"});
  EXPECT_EQ(strings(db, "SELECT count(*) FROM pragma_table_info('results')"),
            std::vector<std::string>{"33"});
  EXPECT_EQ(strings(db, "SELECT group_concat(name) FROM pragma_table_info('socket_get_cmds')"),
            std::vector<std::string>{
                "id,created_at,updated_at,deleted_at,machine_id,cmd,cmd_sn,param1,param2,param3,"
                "param4,param5,param6,param7,param8,param9,source_type,socket_get_time,device_ip,"
                "pc_local_port,device_port"});
}

TEST(Schema, MigrationAddsMissingColumnsAndKeepsRows) {
  auto db = db::Database::open("");
  // Two tables exist with a few columns and the other six are absent, so one migration has to both
  // extend tables and create them.
  ASSERT_TRUE(db.exec(
      "CREATE TABLE participant_models (id integer, bib text UNIQUE, name text, PRIMARY KEY (id));"
      "INSERT INTO participant_models (bib, name) VALUES ('A1', 'Ann'), ('A2', 'Bo');"
      "CREATE TABLE settings (id integer, name text, PRIMARY KEY (id))"));
  ASSERT_TRUE(migrateSchema(db));
  // In SQL, joining text with NULL gives NULL, so without ifnull the whole line would be lost. The
  // text 'null' shows that the added column exists and is unset in the old rows.
  EXPECT_EQ(strings(db,
                    "SELECT bib || ':' || name || ':' || ifnull(user_defined_value20, 'null') "
                    "FROM participant_models ORDER BY id"),
            (std::vector<std::string>{"A1:Ann:null", "A2:Bo:null"}));
  // The two old columns plus six added ones make the eight of a newly created settings table.
  EXPECT_EQ(strings(db, "SELECT count(*) FROM pragma_table_info('settings')"),
            std::vector<std::string>{"8"});
  // Running it again changes nothing.
  ASSERT_TRUE(migrateSchema(db));
}

TEST(Schema, AMissingUniqueColumnKeepsItsUniqueness) {
  auto db = db::Database::open("");
  // SQLite's ALTER TABLE cannot add a column declared UNIQUE, so this old table without file_name
  // needs another route to the constraint. Two rows are present beforehand; NULLs do not collide
  // in a SQLite unique index, so both can start without a file name.
  ASSERT_TRUE(
      db.exec("CREATE TABLE file_resources (id integer, name text, PRIMARY KEY (id));"
              "INSERT INTO file_resources (name) VALUES ('a'), ('b')"));
  ASSERT_TRUE(migrateSchema(db));
  ASSERT_TRUE(db.exec("UPDATE file_resources SET file_name = 'x.png' WHERE id = 1"));
  auto twice = db.exec("UPDATE file_resources SET file_name = 'x.png' WHERE id = 2");
  ASSERT_FALSE(twice);
  // SQLite puts the table name into this message, so it also shows that the constraint sits on a
  // table called file_resources.
  EXPECT_EQ(twice.error().message, "UNIQUE constraint failed: file_resources.file_name");
}

TEST(Schema, FailedMigrationLeavesNothingHalfDone) {
  auto db = db::Database::open("");
  // A view under a table's name makes its update fail half-way.
  ASSERT_TRUE(db.exec("CREATE VIEW file_resources AS SELECT 1 AS x"));
  testing::internal::CaptureStdout();
  auto migrated = migrateSchema(db);
  // The capture is ended before the first ASSERT, since an ASSERT that fails returns at once and
  // would leave stdout redirected.
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(migrated);
  EXPECT_NE(printed.find("auto migrate file resources error"), std::string::npos);
  // file_resources is sixth in the creation order, so five tables come before the failure and must
  // be rolled back. The view is not counted because its catalogue type is 'view'.
  EXPECT_EQ(strings(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
            std::vector<std::string>{"0"});
}

TEST(Model, AFailedInitDBKeepsTheDatabaseOpenBefore) {
  Model m;
  testing::internal::CaptureStdout();
  auto opened = m.InitDB("/nonexistent-folder/event.zdb");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("failed to connect data base"),
            std::string::npos);
  ASSERT_FALSE(opened);
  EXPECT_EQ(m.DB, nullptr);
  ASSERT_TRUE(m.err.has_value());
  EXPECT_TRUE(m.DbPath.empty());

  ASSERT_TRUE(m.InitDB(""));
  Setting kept;
  kept.Name = "kept";
  ASSERT_TRUE(CreateSetting(m, kept));
  const uint64_t generation = m.EventFileGeneration;
  ASSERT_FALSE(m.InitDB("/nonexistent-folder/event.zdb"));
  ASSERT_NE(m.DB, nullptr);
  EXPECT_EQ(m.EventFileGeneration, generation);
  auto settings = Settings_all(m);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->size(), 1u);
}

TEST(Model, InsertAssignsIdsAndTimesAndReadsThemBack) {
  Model m;
  ASSERT_TRUE(m.InitDB(""));
  std::vector<Setting> rows(3);
  rows[0].Name = "a";
  rows[1].Name = "b";
  rows[2].Name = "c";
  rows[2].ID = 10;
  const Time now{1740792600, 250000000, 8 * 3600};
  rows[1].UpdatedAt = Time{1700000000, 0, 0};  // a time given is kept
  // The last argument limits the rows per statement: with 2, the three rows need two statements,
  // and ids must be right across that split. Rows with ID 0 are numbered 1 and 2, while the preset
  // 10 is kept.
  ASSERT_TRUE(insertRecords(*m.DB, std::span<Setting>(rows), now, 2));
  EXPECT_EQ(rows[0].ID, 1u);
  EXPECT_EQ(rows[1].ID, 2u);
  EXPECT_EQ(rows[2].ID, 10u);
  auto back = selectLive<Setting>(*m.DB);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ(rows[0].CreatedAt, now);
  EXPECT_EQ((*back)[0].CreatedAt, now);
  EXPECT_EQ((*back)[0].UpdatedAt, now);
  EXPECT_EQ((*back)[1].CreatedAt, now);
  EXPECT_EQ((*back)[1].UpdatedAt, (Time{1700000000, 0, 0}));
  EXPECT_FALSE((*back)[0].DeletedAt.has_value());
  // Rows that another writer marked deleted are not live.
  ASSERT_TRUE(
      m.DB->run("UPDATE settings SET deleted_at = '2024-01-01 00:00:00+00:00' WHERE id = 2"));
  EXPECT_EQ(selectLive<Setting>(*m.DB)->size(), 2u);
}

// The intake stores batches of whatever size arrived; the prepared statements
// kept for them stay few, whatever the sizes.
TEST(Model, InsertsOfEveryRowCountShareAFewStatements) {
  Model m;
  ASSERT_TRUE(m.InitDB(""));
  // Taken after InitDB so that statements prepared while opening are not charged to the inserts.
  const size_t before = m.DB->preparedStatementCount();
  const Time now{1740792600, 0, 8 * 3600};
  size_t total = 0;
  for (size_t count = 1; count <= 300; ++count) {
    // Numbering the chip codes from the running total keeps them distinct across batches, which
    // the final count depends on.
    std::vector<ChipData> reads(count);
    for (size_t i = 0; i < count; ++i)
      reads[i].ChipCode.append("E").append(std::to_string(total + i));
    ASSERT_TRUE(insertRecords(*m.DB, std::span(reads), now, 256));
    total += count;
  }
  // Row counts 256, 128, ... 1.
  EXPECT_LE(m.DB->preparedStatementCount(), before + 9);
  int64_t stored = 0;
  ASSERT_TRUE(m.DB->query("SELECT count(DISTINCT chip_code) FROM chip_data", {},
                          [&](const db::Row& row) { stored = row.int64(0); }));
  // The batches add up to 300 * 301 / 2 = 45150 rows. A row lost, or bound to another row's chip
  // code, would lower the distinct count.
  EXPECT_EQ(stored, static_cast<int64_t>(total));
}

// A statement that meets a stored bib fails with the database's own message
// either way. Undone, its rows are gone and the transaction goes on with the
// rows before it; left for the rollback, the rows it inserted before the
// failure stay until the caller rolls back, which takes every row back.
TEST(Model, AFailedInsertIsUndoneOrLeftForTheRollback) {
  struct Case {
    FailedInsert failed;
    int64_t rowsAfterTheFailure;
    bool commit;  // else the caller rolls back
  };
  for (const Case& c :
       {Case{FailedInsert::kUndone, 2, true}, Case{FailedInsert::kLeftForRollback, 3, false}}) {
    SCOPED_TRACE(static_cast<int>(c.failed));
    Model m;
    ASSERT_TRUE(m.InitDB(""));
    const Time now{1740792600, 0, 8 * 3600};
    auto count = [&] {
      int64_t stored = -1;
      EXPECT_TRUE(m.DB->query("SELECT count(*) FROM participant_models", {},
                              [&](const db::Row& row) { stored = row.int64(0); }));
      return stored;
    };
    {
      auto transaction = db::Transaction::begin(*m.DB);
      ASSERT_TRUE(transaction);
      std::vector<ParticipantModel> first(2), second(3);
      first[0].Bib = "A1";
      first[1].Bib = "A2";
      second[0].Bib = "B1";
      second[1].Bib = "A2";
      second[2].Bib = "B3";
      ASSERT_TRUE(insertRecords(*m.DB, std::span(first), now, 4, c.failed));
      auto failed = insertRecords(*m.DB, std::span(second), now, 4, c.failed);
      ASSERT_FALSE(failed);
      EXPECT_NE(failed.error().message.find("UNIQUE constraint failed: participant_models.bib"),
                std::string::npos);
      EXPECT_TRUE(m.DB->inTransaction());
      EXPECT_EQ(count(), c.rowsAfterTheFailure);
      if (c.commit) {
        ASSERT_TRUE(transaction->commit());
      }
    }
    EXPECT_EQ(count(), c.commit ? c.rowsAfterTheFailure : 0);
  }
}

}  // namespace
}  // namespace tf
