#include "desk/last_event.h"
#include "model/model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "model/participant.h"
#include "support/host_system.h"
#include "support/station.h"
#include "util/station_folder.h"

namespace tf::desk {
namespace {

namespace fs = std::filesystem;

class LastEventTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  LastEvent last{dir.path() / "last-event.txt"};
  // The station folder as the station's routes have it.
  StationFolder folder{dir.path(), {dir.path() / "tessaform"}, {dir.path() / "dist" / "assets"}};
  std::string file(const std::string& name) const { return (dir.path() / name).string(); }
  // An event file with one runner, closed again.
  std::string eventFile(const std::string& name) {
    Model m;
    EXPECT_TRUE(m.InitDB(file(name)));
    EXPECT_TRUE(CreateParticipant(m, R"({"Bib":"A001","Name":"Li Lei"})"));
    return file(name);
  }
};

TEST_F(LastEventTest, TheEventFileNotedIsOpenedAgainUntilItIsForgotten) {
  Model m;
  EXPECT_EQ(last.reopen(m, folder), std::nullopt);  // nothing noted: nothing said
  EXPECT_FALSE(m.DB);

  const std::string path = eventFile("Marathon.zdb");
  ASSERT_TRUE(last.remember(path));
  EXPECT_EQ(last.remembered(), path);
  EXPECT_EQ(last.reopen(m, folder), "Event file reopened: " + path);
  ASSERT_TRUE(m.DB);
  EXPECT_EQ(m.DbPath, path);
  EXPECT_EQ(CountParticipants(m).value_or(-1), 1);

  // Noted again over the old note; forgotten after a close.
  const std::string other = eventFile("Other.zdb");
  ASSERT_TRUE(last.remember(other));
  EXPECT_EQ(last.remembered(), other);
  ASSERT_TRUE(last.forget());
  ASSERT_TRUE(last.forget());  // twice is no failure
  Model fresh;
  EXPECT_EQ(last.reopen(fresh, folder), std::nullopt);
  EXPECT_FALSE(fresh.DB);
}

TEST_F(LastEventTest, ANoteThatNamesNoUsableEventFileOpensNothingAndSaysWhy) {
  std::ofstream(file("tessaform.conf")) << "printer_program = x\n";
  std::ofstream(file("Broken.zdb")) << "not a database, not at all, but long enough to look";
  fs::create_directory(file("Folder.zdb"));
  fs::create_directories(dir.path() / "dist" / "assets");
  const std::string programs = eventFile("dist/assets/Marathon.zdb");
  struct Case {
    std::string noted;
    std::string said;  // after "The event file open last, NOTED, was not reopened: "
  } cases[] = {
      {file("Gone.zdb"), "it is not there"},
      {file("Folder.zdb"), "it is not there"},
      {file("tessaform.conf"),
       "the event file " + file("tessaform.conf") + " must be named NAME.zdb"},
      {file("Broken.zdb"), ""},  // the database's own words
      {programs, "the file \"" + programs +
                     "\" lies in a folder of the station's programs and cannot be written"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(last.remember(c.noted));
    Model m;
    auto said = last.reopen(m, folder);
    ASSERT_TRUE(said) << c.noted;
    const std::string start = "The event file open last, " + c.noted + ", was not reopened: ";
    EXPECT_EQ(said->substr(0, start.size()), start);
    if (!c.said.empty()) {
      EXPECT_EQ(said->substr(start.size()), c.said);
    }
    EXPECT_FALSE(m.DB) << c.noted;
    EXPECT_EQ(last.remembered(), c.noted);  // kept: a drive may come back
  }

  // A note that is no note of ours: empty, or far too long.
  std::ofstream(file("last-event.txt")) << "  \n";
  EXPECT_EQ(last.remembered(), std::nullopt);
  std::ofstream(file("last-event.txt")) << std::string(100000, 'x') << ".zdb";
  EXPECT_EQ(last.remembered(), std::nullopt);
  Model m;
  EXPECT_EQ(last.reopen(m, folder), std::nullopt);
}

// A note names its event file as the operator did, relative to the station
// folder: a link planted there since that leads out is not followed at the
// next start.
TEST_F(LastEventTest, ANoteLeadingOutThroughALinkOpensNothing) {
  test::TempDir outside;
  {
    Model m;
    ASSERT_TRUE(m.InitDB((outside.path() / "Marathon.zdb").string()));
  }
  ASSERT_FALSE(test::plantFolderLink(outside.path(), dir.path() / "out"));
  const auto before = fs::current_path();
  fs::current_path(dir.path());  // the station works in its folder
  ASSERT_TRUE(last.remember("out/Marathon.zdb"));
  Model m;
  auto said = last.reopen(m, folder);
  fs::current_path(before);
  ASSERT_TRUE(said);
  EXPECT_NE(said->find("leads out of the station folder"), std::string::npos) << *said;
  EXPECT_FALSE(m.DB);
}

}  // namespace
}  // namespace tf::desk
