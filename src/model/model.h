// Model: the data of the running station. M is its one process-wide
// instance: the open event database, the result buffers that load operations
// fill and handlers answer from, the device registry and the test counter.
//
// M and its database are used only under the request lock MU (API handlers
// and the polling task), so nothing here locks on its own; the one exception
// is Pairing, which other threads read (it locks on its own).
//
// The database, the device registry and the backup keeper are held through
// pointers, so that this header (which most of the station includes) does not
// bring in theirs: a file that uses one includes its header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/pairing.h"
#include "model/records.h"
#include "util/clock.h"
#include "util/error.h"

namespace tf {

namespace db {
class BackupKeeper;
class Database;
}  // namespace db
namespace device {
struct Manager;
}  // namespace device

struct Model {
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::vector<ParticipantModel> Participants;
  std::vector<ChipCheckRecordModel> ChipCheckRecords;
  std::vector<ChipData> ChipDataRecords;
  std::vector<DistributeData> DistributeRecords;
  std::vector<SocketGetCmd> SocketGetCmds;
  // Counts every open and close of an event file: a workflow that let the
  // request lock go compares it before it writes what it planned, so that
  // nothing lands in an event file switched meanwhile.
  uint64_t EventFileGeneration = 0;
  // Path of the event database opened last; informational only.
  std::string DbPath;
  // The open database: none from start until the first InitDB or CloseDB.
  std::unique_ptr<db::Database> DB;
  // The failure of the last InitDB or CloseDB, none after success.
  std::optional<Error> err;
  // The device registry: the open serial, UDP and TCP-client devices; never
  // null.
  std::unique_ptr<device::Manager> Devices;
  // Copies of the open event file (not of the scratch database); never null.
  std::unique_ptr<db::BackupKeeper> Backups;
  // The open event file's key and pairing, published for the threads that
  // never take MU; null while none is open (and for the scratch database).
  PairingHolder Pairing;
  // The clock of every time the model stamps on what it stores: the PC's
  // unless the station or a test sets another.
  std::shared_ptr<const Clock> clock = systemClock();
  // The counter of the test route, 0 at start, never stored.
  int64_t TestNum = 0;
  // How the ticket printer did at the last print of this run: the answer of
  // a print does not say, so the pick-up desk asks afterwards.
  struct TicketOutcome {
    std::string Bib;
    bool Printed = false;
    std::string Err;
  } LastTicket;

  // Opens or creates the event database at dbPath (relative to the working
  // folder) and brings its tables up to date. When that fails, the event
  // database open before stays open (and none stays none).
  Result<void> InitDB(const std::string& dbPath);
  // Makes the scratch database "testDb.zdb" in the working folder the
  // database; its tables are not brought up to date.
  Result<void> CloseDB();

  // The open database, or the failure "database not connected" when none is.
  Result<db::Database*> database();
  // The open database, or the failure "data base not connected", also
  // printed on the console: the form the list loaders report it in.
  Result<db::Database*> connected();
  // A short description of the open database for console lines; empty when
  // none is open.
  std::string describeDatabase() const;
};

extern Model M;

}  // namespace tf
