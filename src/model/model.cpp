#include "model/model.h"

#include "db/backup_keeper.h"
#include "db/database.h"
#include "device/manager.h"
#include "model/schema.h"
#include "util/console.h"

namespace tf {

Model M;

Model::Model()
    : Devices(std::make_unique<device::Manager>()), Backups(std::make_unique<db::BackupKeeper>()) {}

Model::~Model() = default;

Result<void> Model::InitDB(const std::string& dbPath) {
  // The new file is opened and brought up to date beside the open one, which
  // stays open when that fails: a file that is no event file never leaves
  // the desks without theirs.
  auto candidate = db::Database::open(dbPath);
  if (!candidate.openResult()) {
    err = candidate.openResult().error();
    console::line("failed to connect data base");
    return std::unexpected(*err);
  }
  if (auto migrated = migrateSchema(candidate); !migrated) {
    err = migrated.error();
    return migrated;
  }
  // A file that cannot keep a key still opens: its stations just cannot be
  // paired.
  auto pairing = EnsurePairing(candidate, clock->now());
  if (!pairing) console::line("the event file's key could not be made: " + pairing.error().message);
  // Commits of device reads by the polling task must stay short.
  candidate.useWriteAheadLog();
  ++EventFileGeneration;
  Backups->finish();
  DB = std::make_unique<db::Database>(std::move(candidate));
  Pairing.set(pairing ? std::make_shared<const EventPairing>(std::move(*pairing)) : nullptr);
  err.reset();
  DbPath = dbPath;
  if (dbPath != ":memory:") Backups->watch(dbPath);
  return {};
}

Result<void> Model::CloseDB() {
  ++EventFileGeneration;
  Pairing.set(nullptr);
  DB.reset();  // closed before its last copy is taken
  Backups->finish();
  DB = std::make_unique<db::Database>(db::Database::open("testDb.zdb"));
  if (!DB->openResult()) {
    err = DB->openResult().error();
    return std::unexpected(*err);
  }
  err.reset();
  DbPath.clear();
  return {};
}

Result<db::Database*> Model::database() {
  if (!DB) return fail("database not connected, open or create event file first");
  return DB.get();
}

Result<db::Database*> Model::connected() {
  constexpr const char* kNotConnected = "data base not connected";
  if (!DB) {
    console::line(kNotConnected);
    return fail(kNotConnected);
  }
  return DB.get();
}

std::string Model::describeDatabase() const {
  return DB ? DB->describe() : std::string();
}

}  // namespace tf
