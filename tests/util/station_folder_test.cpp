// Where a path from the network may lead, on Linux and Windows alike: every
// form that names another file on Windows than it seems to is refused, and
// the station's own files are protected whatever their letter case.
#include "util/station_folder.h"

#include <gtest/gtest.h>

#include <fstream>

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
  }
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

}  // namespace
}  // namespace tf
