// Where a path from the network may lead, on Linux and Windows alike: every
// form that names another file on Windows than it seems to is refused, and
// the station's own files are protected whatever their letter case.
#include "util/station_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/host_system.h"
#include "util/utf8_path.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

TEST(UnsafePathPart, RefusesEveryFormWindowsReadsDifferently) {
  for (const char* part : {"..",
                           "tessaform.conf.",
                           "tessaform.conf ",
                           "tessaform.conf::$DATA",
                           "name:stream",
                           "C:",
                           "TESSAF~1.CON",
                           "PROGRA~1",
                           "CON",
                           "con.txt",
                           "NUL",
                           "Com1",
                           "lpt9.jpg",
                           "aux ",
                           "conout$",
                           "a<b",
                           "a|b",
                           "a?b",
                           "a*b",
                           "a\"b",
                           "tab\there"}) {
    EXPECT_TRUE(unsafePathPart(part).has_value()) << part;
  }
  for (const char* part : {"", ".", "A001.jpg", "logo.png", "名单模板.xlsx", "con_test.txt",
                           "console", "com10", "a~b", ".hidden", "v1.2.jpg"}) {
    EXPECT_FALSE(unsafePathPart(part).has_value()) << part;
  }
}

class StationFolderTest : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    std::string name = "tf-folder-";
    name += std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    name += '-';
    name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root = fs::temp_directory_path() / name;
    fs::create_directories(root / "dist" / "assets");
    std::ofstream(root / "tessaform.conf") << "# conf\n";
    std::ofstream(root / "dist" / "assets" / "printticket.exe") << "program";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(outside(), ec);
  }
  fs::path outside() const { return fs::path(textOf(root) + "-outside"); }
  StationFolder folder() const {
    return StationFolder(root, {root / "tessaform.conf"}, {root / "dist" / "assets"});
  }
};

TEST_F(StationFolderTest, ProtectedFilesAndFoldersWhateverTheirCaseOrSeparator) {
  for (const char* given :
       {"tessaform.conf", "TESSAFORM.CONF", "Tessaform.Conf", "tessaform.conf.", "tessaform.conf ",
        "tessaform.conf::$DATA", "TESSAF~1.CON", "DIST/ASSETS/PRINTTICKET.EXE",
        "dist\\assets\\printticket.exe", "dist/assets/printticket.exe.", "dist/Assets/new.js",
        "dist\\assets\\..\\assets\\x.js", "../tessaform.conf", "..\\outside.txt", "/etc/hostname",
        "C:\\Windows\\win.ini", "CON", "dist/img/nul.jpg"}) {
    EXPECT_FALSE(folder().forWriting(given)) << given;
  }
  for (const char* given : {"logo.png", "dist/img/A001.jpg", "dist\\img\\B002.jpg", "名单.xlsx"}) {
    auto path = folder().forWriting(given);
    ASSERT_TRUE(path) << given << ": " << path.error().message;
    EXPECT_EQ(
        textOf(path->parent_path().filename()),
        std::string(given).find("img") != std::string::npos ? "img" : textOf(root.filename()));
  }
  // Reading the configuration is no writing: allowed.
  EXPECT_TRUE(folder().forReading("tessaform.conf"));
}

// Links on the way are followed as the system follows them (junctions and
// symbolic links on Windows, which its C++ library does not follow): every
// place that turns a request's path into a file refuses one that leads out,
// and takes one that stays inside.
TEST_F(StationFolderTest, LinksLeadingOutAreRefusedByEveryUse) {
  fs::create_directories(outside());
  std::ofstream(outside() / "secret.txt") << "secret";
  fs::create_directories(root / "dist" / "img");
  std::ofstream(root / "dist" / "img" / "A001.jpg") << "jpg";
  ASSERT_FALSE(test::plantFolderLink(outside(), root / "out"));
  ASSERT_FALSE(test::plantFolderLink(outside(), root / "dist" / "out"));
  ASSERT_FALSE(test::plantFolderLink(root / "dist" / "img", root / "pictures"));
  const std::error_code fileLink =
      test::plantFileLink(outside() / "secret.txt", root / "linked.txt");

  const StationFolder station = folder();
  const StationFolder dist(root / "dist");
  using Access = StationFolder::Access;
  std::vector<std::string> leadingOut = {"out/secret.txt", "out", "out/new.txt", "out\\secret.txt"};
  if (!fileLink) leadingOut.push_back("linked.txt");
  for (const auto& given : leadingOut) {
    EXPECT_FALSE(station.forReading(given)) << given;
    EXPECT_FALSE(station.forWriting(given)) << given;
    EXPECT_FALSE(station.forOperatorFile(given, Access::kRead)) << given;
    EXPECT_FALSE(station.forOperatorFile(given, Access::kWrite)) << given;
  }
  for (const char* request : {"/out/secret.txt", "/out", "/out/"})
    EXPECT_FALSE(dist.forServing(request)) << request;

  // A link that stays inside leads where it points.
  auto picture = station.forReading("pictures/A001.jpg");
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_TRUE(fs::equivalent(*picture, root / "dist" / "img" / "A001.jpg"));
  EXPECT_EQ(textOf(picture->parent_path().filename()), "img");
  auto page = dist.forServing("/img/A001.jpg");
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_TRUE(dist.forServing("/"));
  EXPECT_TRUE(dist.forServing(""));
  EXPECT_FALSE(dist.forServing("/img\\A001.jpg"));
  // A full path is the operator's own choice, but must still be plain.
  EXPECT_TRUE(station.forOperatorFile(textOf(outside() / "secret.txt"), Access::kRead));
  EXPECT_FALSE(station.forOperatorFile(textOf(outside() / "secret.txt") + ".", Access::kRead));
  EXPECT_FALSE(station.forOperatorFile(textOf(outside() / "CON"), Access::kWrite));
  EXPECT_FALSE(station.forOperatorFile(textOf(root / "dist" / "assets" / "x.zdb"), Access::kWrite));
  EXPECT_FALSE(station.forOperatorFile(textOf(root / "TESSAFORM.CONF"), Access::kWrite));
  if (fileLink) GTEST_SKIP() << "no link to a file could be planted: " << fileLink.message();
}

}  // namespace
}  // namespace tf
