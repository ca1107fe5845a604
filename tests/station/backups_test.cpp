// Copies of the open event file in the backup folder: taken while it
// changes and when it is closed, the newest kept, and each one opens as the
// same event.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/peers.h"
#include "support/station.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::set<std::string> copiesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".zdb") names.insert(it->path().filename().string());
  return names;
}

// The whole event as the API shows it: participants, settings and records.
json eventContents(const Station& station) {
  return json{{"participants", station.get("/api/participant/getAll").json()},
              {"settings", station.get("/api/settings/all").json()},
              {"distribute", station.get("/api/distribute/getAll").json()}};
}

void createEvent(const Station& station) {
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Spring&Category=Event&Value=%7B%7D").body,
            R"({"Result":true})");
}

void addRunner(const Station& station, const std::string& bib) {
  auto added = station.send("POST", "/api/participant/crud",
                            json{{"Bib", bib}, {"Name", "Runner " + bib}}.dump());
  ASSERT_EQ(added.json()["Result"], true) << added.body;
}

TEST(Backups, EachChangeIsCopiedWithinAnIntervalAndTheNewestAreKept) {
  StationOptions options;
  options.config = "backup_interval_ms = 100\nbackup_keep = 2\n";
  Station station(options);
  const fs::path folder = station.folder() / "backups";
  createEvent(station);
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    addRunner(station, "A00" + std::to_string(i));
    ASSERT_TRUE(eventually([&] {
      for (const auto& name : copiesIn(folder))
        if (seen.insert(name).second) return true;
      return false;
    }));
    EXPECT_LE(copiesIn(folder).size(), 2u);
  }
  for (const auto& name : copiesIn(folder))
    EXPECT_TRUE(name.starts_with("Spring-") && name.ends_with(".zdb")) << name;
}

TEST(Backups, TheCopyTakenAtTheCloseOpensAsTheSameEvent) {
  Station station;  // copies every three minutes: only the close makes one here
  const fs::path folder = station.folder() / "backups";
  createEvent(station);
  for (const char* bib : {"A001", "A002", "B001"}) addRunner(station, bib);
  json before = eventContents(station);
  ASSERT_EQ(before["participants"]["Participants"].size(), 3u) << before.dump();
  EXPECT_TRUE(copiesIn(folder).empty());

  ASSERT_EQ(station.get("/api/eventFile/close").body, R"({"Result":true})");
  ASSERT_TRUE(eventually([&] { return copiesIn(folder).size() == 1; }));
  std::string copy = *copiesIn(folder).begin();

  // Restoring: the copy is put beside the event files and opened.
  fs::copy_file(folder / copy, station.folder() / "restored.zdb");
  ASSERT_EQ(station.get("/api/eventFile/open?DbFilePath=restored.zdb").body, R"({"Result":true})");
  EXPECT_EQ(eventContents(station), before);
}

}  // namespace
}  // namespace tf::test
