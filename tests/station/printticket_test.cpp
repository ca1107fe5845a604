// The ticket printer program of a Windows station, run as the station runs
// it. Printing itself needs a printer; Wine has none, so an image that can
// be read ends at "no default printer".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/station.h"
#include "util/utf8_path.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// A 2x2 24-bit BMP.
std::string tinyBitmap() {
  const unsigned char bytes[] = {
      'B', 'M', 70,  0,    0,    0,   0, 0,    0,    0, 54, 0, 0, 0,  // file header
      40,  0,   0,   0,    2,    0,   0, 0,    2,    0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 16,
      0,   0,   0,   0x13, 0x0B, 0,   0, 0x13, 0x0B, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  // info header
      0,   0,   255, 255,  255,  255, 0, 0,   // bottom row, padded to 4 bytes
      255, 0,   0,   0,    255,  0,   0, 0};  // top row
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(PrintTicket, ExitStatusSaysWhy) {
  const fs::path program = fs::path(TESSAFORM_STATION_DIR) / "dist" / "assets" / "printticket.exe";
  test::TempDir dir;
  const fs::path image = dir.path() / pathOf("票 A001.bmp");
  std::ofstream(image, std::ios::binary) << tinyBitmap();
  std::ofstream(dir.path() / "broken.jpg", std::ios::binary) << "not an image";
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 0},
      {{}, 2},
      {{textOf(image), "extra"}, 2},
      {{textOf(dir.path() / "missing.jpg")}, 3},
      {{textOf(dir.path() / "broken.jpg")}, 3},
      {{textOf(image)}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    auto status = platform::runProgram(textOf(program), c.args, std::chrono::seconds(60));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, c.status);
  }
}

}  // namespace
}  // namespace tf
