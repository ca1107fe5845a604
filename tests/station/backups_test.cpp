// Copies of the open event file in the backup folder: taken while it
// changes and when it is closed, the newest kept, and each one opens as the
// same event.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <signal.h>
#endif

#include "support/peers.h"
#include "support/station.h"
#include "support/test_printer.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::set<std::string> copiesIn(const fs::path& folder) {
  return filesIn(folder, ".zdb");
}

// The whole event as the API shows it: participants, settings, pick-ups,
// chip reads, chip checks, device messages and file resources.
json eventContents(const Station& station) {
  json contents;
  for (const char* path : {"/api/participant/getAll", "/api/settings/all", "/api/distribute/getAll",
                           "/api/chipData/getAll", "/api/chipCheck/getRecords",
                           "/api/device/socket/getRecords", "/api/fileResource/all"})
    contents[path] = station.get(path).json();
  return contents;
}

// An event file opened with SQLite itself, for writing: a closed file in
// write-ahead-log mode opens so without its shared-memory file. Null when it
// does not open.
sqlite3* openEventFile(const fs::path& file) {
  sqlite3* db = nullptr;
  const std::u8string name = file.u8string();  // SQLite takes UTF-8 names everywhere
  if (sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, SQLITE_OPEN_READWRITE,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // The keeper's connection may still be folding its log into the file.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// Every row of every table of an event file.
json tableRows(const fs::path& file) {
  json tables = json::object();
  sqlite3* db = openEventFile(file);
  if (!db) return tables;
  std::vector<std::string> names;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                     &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  for (const auto& name : names) {
    json rows = json::array();
    std::string sql = "SELECT * FROM \"" + name + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      json row = json::array();
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.push_back(text ? json(text) : json());
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    tables[name] = std::move(rows);
  }
  sqlite3_close(db);
  return tables;
}

// A reader of the event file's own, as the keeper's copy is: it holds one
// read transaction from begin() to the end.
class HeldReader {
 public:
  explicit HeldReader(const fs::path& file) : db_(openEventFile(file)) {}
  ~HeldReader() {
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  HeldReader(const HeldReader&) = delete;
  HeldReader& operator=(const HeldReader&) = delete;
  // Begins the read transaction; true when it reads.
  bool begin() {
    return db_ && sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM participant_models", nullptr,
                               nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_;
};

// The bibs of the participants of an event file sent as bytes.
std::set<std::string> bibsOfDownload(const std::string& bytes) {
  TempDir copy;
  const fs::path file = copy.path() / "copy.zdb";
  std::ofstream(file, std::ios::binary) << bytes;
  std::set<std::string> bibs;
  sqlite3* db = openEventFile(file);
  if (!db) return bibs;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT bib FROM participant_models", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    bibs.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return bibs;
}

void createEvent(const Station& station, const json& settings = json::object()) {
  ASSERT_EQ(
      station
          .get("/api/eventFile/create?Name=Spring&Category=Event&Value=" + encode(settings.dump()))
          .body,
      R"({"Result":true})");
}

void addRunner(const Station& station, const std::string& bib) {
  auto added = station.send("POST", "/api/participant/crud",
                            json{{"Bib", bib}, {"Name", "Runner " + bib}}.dump());
  ASSERT_EQ(added.json()["Result"], true) << added.failure << added.body;
}

TEST(Backups, EachChangeIsCopiedWithinAnIntervalAndTheNewestAreKept) {
  StationOptions options;
  options.config = "backup_interval_ms = 100\nbackup_keep = 2\n";
  options.env = {{"TESSAFORM_FIXED_TIME", "2026-04-18 07:30:00+08:00"}};
  Station station(options);
  const fs::path folder = station.folder() / "backups";
  createEvent(station);
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    addRunner(station, "A00" + std::to_string(i));
    // A copy that fails (a file lock of another process, say) is tried again
    // at the next interval: the deadline leaves room for a few.
    ASSERT_TRUE(eventually(
        [&] {
          for (const auto& name : copiesIn(folder))
            if (seen.insert(name).second) return true;
          return false;
        },
        std::chrono::seconds(30)))
        << station.output();
    // The oldest copy goes right after the newest lands.
    EXPECT_TRUE(eventually([&] { return copiesIn(folder).size() <= 2; }))
        << copiesIn(folder).size();
  }
  // Copies of one second are numbered after the first: the clock stands.
  for (const auto& name : copiesIn(folder))
    EXPECT_TRUE(name.starts_with("Spring-20260418-073000-") && name.ends_with(".zdb")) << name;
}

#ifndef _WIN32
// Asked to stop (Ctrl+C in its console, SIGTERM), the station closes its
// event file as a close does: the last copy is taken, and it ends well.
TEST(Backups, AStationAskedToStopTakesTheClosingCopy) {
  StationOptions options;  // copies every three minutes: only the stop makes one here
  Station station(options);
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Spring").json()["Result"], true);
  addRunner(station, "A001");
  ASSERT_EQ(::kill(static_cast<pid_t>(station.pid()), SIGTERM), 0);
  EXPECT_EQ(station.waitExit(std::chrono::seconds(20)), 0);
  auto copies = copiesIn(station.folder() / "backups");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies.begin()->starts_with("Spring-"));
}
#endif

// What a crash left half-written is gone at the next start, so nothing in
// backups/ but finished copies ends in ".zdb"; the finished ones stay.
TEST(Backups, LeftoversOfAnUnfinishedWriteAreRemovedAtStart) {
  StationOptions options;
  options.prepare = [](const fs::path& folder) {
    fs::create_directories(folder / "backups");
    for (const char* name : {".upload-123-4", ".tessaform-5-6", ".snapshot-7-8"})
      std::ofstream(folder / name) << "half";
    for (const char* name :
         {".unfinished-Spring-20260418-073000.tmp", "Spring-20260418-073300.zdb.part",
          "Spring-20260418-073300.zdb.part-journal", "Spring-20260418-070000.zdb"})
      std::ofstream(folder / "backups" / name) << "half";
  };
  Station station(options);
  for (const char* name : {".upload-123-4", ".tessaform-5-6", ".snapshot-7-8"})
    EXPECT_FALSE(fs::exists(station.folder() / name)) << name;
  EXPECT_EQ(copiesIn(station.folder() / "backups"),
            (std::set<std::string>{"Spring-20260418-070000.zdb"}));
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(station.folder() / "backups"))
    ++files;
  EXPECT_EQ(files, 1u);
}

TEST(Backups, TheCopyTakenAtTheCloseOpensAsTheSameEvent) {
  TestPrinter printer;
  StationOptions options;  // copies every three minutes: only the close makes one here
  options.env = printer.env();
  options.env.emplace_back("TESSAFORM_FIXED_TIME", "2026-04-18 07:30:00+08:00");
  Station station(options);
  const fs::path folder = station.folder() / "backups";
  // This station is the host, the waiver check is off: a pick-up needs only
  // the platform's event identity, which the event settings carry.
  createEvent(station, {{"IP", "127.0.0.1"},
                        {"Signed", false},
                        {"Sendbib", false},
                        {"TeamSend", false},
                        {"TimingID", "77"},
                        {"TimingSlug", "spring-run"}});
  for (const char* bib : {"A001", "A002", "B001"}) addRunner(station, bib);

  // Pick-ups.
  for (const char* bib : {"A001", "B001"})
    ASSERT_EQ(station.get(std::string("/api/distribute/print?Bib=") + bib).json()["Outcome"],
              "printed");
  // A setting of the desk's own.
  ASSERT_EQ(station
                .send("POST", "/api/settings/crud",
                      json{{"Name", "Desk"}, {"Category", "Desk"}, {"Value", "left"}}.dump())
                .json()["Result"],
            true);
  // A file resource.
  ASSERT_EQ(station
                .send("POST", "/api/fileResource/uploadBase64?TargetPath=logo.png",
                      R"({"image":"data:image/png;base64,YWJj"})")
                .body,
            R"({"Result":true})");
  ASSERT_EQ(station
                .send("POST", "/api/fileResource/crud?Name=logo&FileName=logo.png&FilePath=" +
                                  encode("logo.png"))
                .json()["Result"],
            true);
  // Chip reads and a device message from a timing device on UDP.
  UdpPeer device;
  const int local = freeUdpPort();
  ASSERT_EQ(station
                .get("/api/device/udp/init?PcLocalPort=" + std::to_string(local) +
                     "&DevicePort=" + std::to_string(device.port()) + "&Connected=True")
                .json()["Result"],
            true);
  device.sendTo(local,
                "M7@epc@1@2024-05-01_08:30:00.250,E2801160600002,55;"
                "M7@epc@2@2024-05-01_08:30:00.300,E2801160600003;M7@gunTime@3@08:00:00;");
  ASSERT_TRUE(eventually([&] {
    return station.get("/api/chipData/getAll").json()["ChipData"].size() == 2 &&
           station.get("/api/device/socket/getRecords").json()["Records"].size() == 1;
  }));
  // Chip checks from a desktop reader.
  if (!kPseudoTerminals) GTEST_SKIP() << "the reader's pseudo-terminal exists on Linux only";
  PseudoTerminal reader;
  ASSERT_EQ(station
                .get("/api/device/uart/open?Port=" + encode(reader.slaveName()) +
                     "&Baud=115200&Name=desk&DeviceType=desktopReaderB&Version=2")
                .json()["Result"],
            true);
  ASSERT_EQ(station.get("/api/chipCheck/startRead").json()["Result"], true);
  reader.write(bytes({0x0B, 0, 1, 9, 9, 9, 0x11, 0x22, 0x33, 0x44, 0, 0}));
  ASSERT_TRUE(eventually(
      [&] { return station.get("/api/chipCheck/getRecords").json()["Records"].size() == 1; }));

  json before = eventContents(station);
  for (const auto& [path, answer] : before.items()) {
    EXPECT_EQ(answer["Result"], true) << path << answer.dump();
    for (const char* list : {"Participants", "Data", "ChipData", "Records", "FileResource"})
      if (answer.contains(list)) {
        EXPECT_FALSE(answer[list].empty()) << path;
      }
  }
  EXPECT_TRUE(copiesIn(folder).empty());

  ASSERT_EQ(station.get("/api/eventFile/close").body, R"({"Result":true})");
  ASSERT_TRUE(eventually([&] { return copiesIn(folder).size() == 1; }));
  const std::string copy = *copiesIn(folder).begin();
  EXPECT_EQ(copy, "Spring-20260418-073000.zdb");
  const json tables = tableRows(station.folder() / "Spring.zdb");
  EXPECT_GE(tables.size(), 7u) << tables.dump();
  EXPECT_EQ(tableRows(folder / copy), tables);

  // Restoring: the copy is put beside the event files and opened.
  fs::copy_file(folder / copy, station.folder() / "restored.zdb");
  ASSERT_EQ(station.get("/api/eventFile/open?DbFilePath=restored.zdb").body, R"({"Result":true})");
  EXPECT_EQ(eventContents(station), before);
}

// A download of the open event file while a backup copy reads it: the copy
// keeps the log from being folded into the file for as long as it reads,
// which the download must neither wait for nor need, and the other desks go
// on meanwhile.
TEST(Backups, TheEventFileDownloadNeitherWaitsForACopyInProgressNorMissesAWrite) {
  Station station;
  createEvent(station);
  addRunner(station, "A001");
  HeldReader copy(station.folder() / "Spring.zdb");
  ASSERT_TRUE(copy.begin());
  // Written after the copy began: in the log, which cannot be folded now.
  addRunner(station, "A002");

  auto first = station.get("/api/fileResource/downloadZdb?fileName=Spring&returnType=file");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(bibsOfDownload(first.body), (std::set<std::string>{"A001", "A002"}));
  // Other desks write and read while the copy goes on.
  addRunner(station, "A003");
  EXPECT_EQ(station.get("/api/participant/getAll").json()["Participants"].size(), 3u);
  auto second = station.get("/api/fileResource/downloadZdb?fileName=Spring&returnType=file");
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(bibsOfDownload(second.body), (std::set<std::string>{"A001", "A002", "A003"}));
}

// The open event file is sent while it is still being copied. A client
// that reads slowly gets the file as it was asked for, whole and in one
// committed state, while the station answers and writes meanwhile; clients
// that go away halfway cost nothing lasting.
TEST(Backups, AnEventFileDownloadReadSlowlyIsTheFileAsItWasAsked) {
  Station station;
  createEvent(station);
  for (const char* bib : {"A001", "A002"}) addRunner(station, bib);
  // A file of 12 MB kept in the event file: far more than the system holds
  // for a client that reads no further than the start.
  std::string stored(12'000'000, '\0');
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(station.folder() / "large.bin", std::ios::binary) << stored;
  const Answer kept = station.send(
      "POST", "/api/fileResource/crud?Name=large&FileName=large.bin&FilePath=large.bin");
  ASSERT_EQ(kept.json()["Result"], true)
      << kept.status << " " << kept.failure << " " << kept.body << "\n"
      << station.output() << "\nerror output: " << station.errorOutput()
      << (station.running() ? "\nstill running" : "\nended") << "\nrequest log:\n"
      << readFile(station.folder() / "logs/output.log");
  const std::string request =
      "GET /api/fileResource/downloadZdb?fileName=Spring&returnType=file HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n\r\n";
  // The body's length once its head has come, 0 before.
  auto declared = [](const std::string& s) -> size_t {
    const size_t head = s.find("\r\n\r\n"), length = s.find("Content-Length: ");
    if (head == std::string::npos || length == std::string::npos) return 0;
    return std::stoul(s.substr(length + 16));
  };

  TcpClient slow(station.apiPort(), {}, 64 * 1024);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.write(request));
  std::string received = slow.readUntil([&](const std::string& s) { return declared(s) > 0; },
                                        std::chrono::milliseconds(20000));
  ASSERT_GT(declared(received), stored.size()) << received.substr(0, 300);

  // Meanwhile the station answers and writes.
  addRunner(station, "A003");
  EXPECT_EQ(station.get("/api/participant/getAll").json()["Participants"].size(), 3u);

  const size_t length = declared(received);
  const size_t end = received.find("\r\n\r\n") + 4 + length;
  if (received.size() < end) {
    const size_t rest = end - received.size();
    received += slow.readUntil([&](const std::string& s) { return s.size() >= rest; },
                               std::chrono::milliseconds(60000));
  }
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, 300);
  const std::string body = received.substr(received.find("\r\n\r\n") + 4);
  ASSERT_EQ(body.size(), length);
  EXPECT_EQ(bibsOfDownload(body), (std::set<std::string>{"A001", "A002"}));
  {
    TempDir copy;
    std::ofstream(copy.path() / "copy.zdb", std::ios::binary) << body;
    sqlite3* db = openEventFile(copy.path() / "copy.zdb");
    ASSERT_NE(db, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }

  // Clients that go away after the start of the file.
  for (int i = 0; i < 3; ++i) {
    TcpClient gone(station.apiPort(), {}, 64 * 1024);
    ASSERT_TRUE(gone.write(request));
    gone.readUntil([](const std::string& s) { return s.size() > 100'000; },
                   std::chrono::milliseconds(20000));
  }
  auto whole = station.get("/api/fileResource/downloadZdb?fileName=Spring&returnType=file");
  ASSERT_EQ(whole.status, 200) << station.output();
  EXPECT_EQ(bibsOfDownload(whole.body), (std::set<std::string>{"A001", "A002", "A003"}));
}

}  // namespace
}  // namespace tf::test
