#include "model/pairing.h"

#include "db/database.h"
#include "model/model.h"
#include "util/codec.h"
#include "util/time.h"

namespace tf {

namespace {

constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS `station_pairing` (`id` integer PRIMARY KEY, `key` blob NOT "
    "NULL, `taken` integer NOT NULL DEFAULT 0, `host_tls_port` integer NOT NULL DEFAULT 0, "
    "`required` integer NOT NULL DEFAULT 1, `updated_at` datetime)";

Result<std::optional<EventPairing>> readPairing(db::Database& db) {
  std::optional<EventPairing> found;
  TF_TRY(
      db.query("SELECT `key`, `taken`, `host_tls_port`, `required` FROM `station_pairing` "
               "WHERE `id` = 1",
               {}, [&](const db::Row& row) {
                 EventPairing p;
                 p.Key = std::string(row.blob(0));
                 p.Taken = row.int64(1) != 0;
                 p.HostTlsPort = static_cast<int>(row.int64(2));
                 p.Required = row.int64(3) != 0;
                 found = std::move(p);
               }));
  return found;
}

Result<void> storePairing(db::Database& db, const EventPairing& p, const Time& at) {
  const std::string now = formatStored(at);
  return db.run(
      "INSERT OR REPLACE INTO `station_pairing` (`id`, `key`, `taken`, `host_tls_port`, "
      "`required`, `updated_at`) VALUES (1, ?, ?, ?, ?, ?)",
      {db::Blob{p.Key}, int64_t{p.Taken}, int64_t{p.HostTlsPort}, int64_t{p.Required},
       std::string_view(now)});
}

Result<EventPairing> withNewKey(EventPairing p) {
  p.Key = TF_TRY(secureRandomBytes(kEventKeyBytes));
  p.Taken = false;
  p.HostTlsPort = 0;
  return p;
}

// Stores the change in the open event file and publishes it.
Result<EventPairing> change(Model& m, EventPairing p) {
  auto* db = TF_TRY(m.database());
  TF_TRY(db->exec(kCreate));
  TF_TRY(storePairing(*db, p, m.clock->now()));
  m.Pairing.set(std::make_shared<const EventPairing>(p));
  return p;
}

Result<EventPairing> openPairing(Model& m) {
  auto* db = TF_TRY(m.database());
  if (auto current = m.Pairing.current()) return *current;
  return EnsurePairing(*db, m.clock->now());
}

}  // namespace

std::shared_ptr<const EventPairing> PairingHolder::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void PairingHolder::set(std::shared_ptr<const EventPairing> pairing) {
  std::lock_guard lock(mutex_);
  current_ = std::move(pairing);
}

Result<EventPairing> EnsurePairing(db::Database& db, const Time& now) {
  TF_TRY(db.exec(kCreate));
  auto found = TF_TRY(readPairing(db));
  if (found && found->Key.size() == kEventKeyBytes) return *found;
  EventPairing made = TF_TRY(withNewKey(found.value_or(EventPairing{})));
  TF_TRY(storePairing(db, made, now));
  return made;
}

Result<EventPairing> RenewEventKey(Model& m) {
  return change(m, TF_TRY(withNewKey(TF_TRY(openPairing(m)))));
}

Result<EventPairing> TakeHostKey(Model& m, const std::string& key, int hostTlsPort) {
  if (key.size() != kEventKeyBytes) return fail("the pairing code holds no key");
  EventPairing p = TF_TRY(openPairing(m));
  p.Key = key;
  p.Taken = true;
  p.HostTlsPort = hostTlsPort;
  return change(m, std::move(p));
}

Result<EventPairing> SetPairingRequired(Model& m, bool required) {
  EventPairing p = TF_TRY(openPairing(m));
  p.Required = required;
  return change(m, std::move(p));
}

}  // namespace tf
