// The event's key: the secret that the stations of one event share, so that
// they answer each other and nobody else. Each event file holds one, in a
// table of its own (station_pairing, one row) and never in a setting: no
// settings route answers it, no pull from a host replaces it, no export
// writes it, no log line names it. A new event file gets a key made here
// (16 random bytes); an older file gets one the first time it is opened. An
// extension station keeps, in its own event file, the key it took from its
// host's pairing code together with the host's TLS port: the key belongs to
// the event, so another event file on the same PC has its own.
//
// The open event file's pairing is also held in a PairingHolder, which the
// threads that never take the request lock read (the TLS listener's key
// lookup, the access layer); the changes below store under the request lock
// and then publish.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "util/error.h"
#include "util/time.h"

namespace tf {

namespace db {
class Database;
}  // namespace db

struct Model;

inline constexpr size_t kEventKeyBytes = 16;

struct EventPairing {
  // kEventKeyBytes random bytes.
  std::string Key;
  // False: made by this station; true: taken from a host's pairing code.
  bool Taken = false;
  // The host's TLS port named by the pairing code; 0 for a key made here.
  int HostTlsPort = 0;
  // Whether other hosts must be paired: off, the API's plain port answers
  // the other stations' routes to every host of the network.
  bool Required = true;
};

// The pairing of the open event file, safe to read from any thread.
class PairingHolder {
 public:
  // Null while no event file with a key is open.
  std::shared_ptr<const EventPairing> current() const;
  void set(std::shared_ptr<const EventPairing> pairing);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const EventPairing> current_;
};

// Creates the table when missing and makes a key when the file has none (or
// one that is no key), stamped `now`; gives the file's pairing.
Result<EventPairing> EnsurePairing(db::Database& db, const Time& now);

// Under the request lock, on the open event file; each stores the change,
// publishes it in m.Pairing and gives the new pairing.
// A new key made here: every station paired before is refused until it takes
// the new pairing code.
Result<EventPairing> RenewEventKey(Model& m);
// The key of a host's pairing code, and the host's TLS port.
Result<EventPairing> TakeHostKey(Model& m, const std::string& key, int hostTlsPort);
Result<EventPairing> SetPairingRequired(Model& m, bool required);

}  // namespace tf
