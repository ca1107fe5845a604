#include "util/utf8_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "util/files.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// Event names are often Chinese; the station folder may be too. A file made
// under a UTF-8 name must be found again under the same text, whatever the
// system's narrow encoding is.
TEST(Utf8Path, NamesSurviveTheFileSystem) {
  fs::path folder = temporaryName(fs::temp_directory_path(), "tessaform-名字-");
  ASSERT_TRUE(fs::create_directories(folder));
  for (std::string name : {"上海马拉松2026.zdb", "ascii.zdb", "Ünïcödé résumé.xlsx", "空 格.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(textOf(pathOf(name)), name);
    ASSERT_TRUE(replaceFile(folder / pathOf(name), "x", fs::perms::all));
    EXPECT_TRUE(fs::exists(folder / pathOf(name)));
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(folder))
      listed = listed || textOf(entry.path().filename()) == name;
    EXPECT_TRUE(listed);
    auto read = readWholeFile(folder / pathOf(name));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "x");
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tf
