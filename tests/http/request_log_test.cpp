#include "http/request_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/station.h"

namespace tf::http {
namespace {

namespace fs = std::filesystem;

TEST(RequestLogLine, EscapesAndBoundsWhatTheClientSent) {
  const std::string stamp = "2024/05/01 - 08:30:05";
  struct Case {
    std::string method, path, expected;
  };
  const std::vector<Case> cases = {
      {"GET", "/api",
       R"([API] 2024/05/01 - 08:30:05 | 200 |       1.500ms |       127.0.0.1 | GET     "/api")"},
      {"GET", "/api\r\n[API] forged",
       R"([API] 2024/05/01 - 08:30:05 | 200 |       1.500ms |       127.0.0.1 | GET     "/api\x0d\x0a[API] forged")"},
      {"GET", "/a\"b\\c\x7f\t",
       R"([API] 2024/05/01 - 08:30:05 | 200 |       1.500ms |       127.0.0.1 | GET     "/a\"b\\c\x7f\x09")"},
      {"GET", "/姓名",
       R"([API] 2024/05/01 - 08:30:05 | 200 |       1.500ms |       127.0.0.1 | GET     "/姓名")"},
      {std::string(8000, 'M'), "/api",
       "[API] 2024/05/01 - 08:30:05 | 200 |       1.500ms |       127.0.0.1 | " +
           std::string(16, 'M') + "... \"/api\""},
      // Cut at 512 bytes of the escaped text, never inside a character.
      {"GET", "/" + std::string(509, 'p') + "姓名",
       "[API] 2024/05/01 - 08:30:05 | 200 |       1.500ms |       127.0.0.1 | GET     \"/" +
           std::string(509, 'p') + "...\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RequestLog::line(stamp, 200, 1500, "127.0.0.1", c.method, c.path), c.expected + "\n");

  for (const std::string& longPath : {"/" + std::string(100000, 'p'), std::string(2000, '\n')}) {
    auto line = RequestLog::line(stamp, 404, 1500, "127.0.0.1", "GET", longPath);
    EXPECT_LT(line.size(), 620u);
    EXPECT_TRUE(line.ends_with("...\"\n"));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  }
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A full log moves aside and a new one starts; only the newest files stay,
// each within its size, and a new run goes on where the last one stopped.
TEST(RequestLogFiles, RotateBySizeAndKeepTheNewest) {
  test::TempDir dir;
  const fs::path path = dir.path() / "output.log";
  const RequestLogLimits limits{.maxFileBytes = 1000, .files = 3};
  auto lineOf = [](int i) {
    std::string number = std::to_string(i);
    return "line " + std::string(94 - number.size(), '.') + number + "\n";  // 100 bytes
  };
  {
    auto log = RequestLog::open(path, limits);
    ASSERT_TRUE(log) << log.error().message;
    for (int i = 0; i < 45; ++i) log->append(lineOf(i));
  }
  {
    auto log = RequestLog::open(path, limits);
    ASSERT_TRUE(log);
    for (int i = 45; i < 55; ++i) log->append(lineOf(i));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "output.log.3"));
  std::string kept;
  for (const char* name : {"output.log.2", "output.log.1", "output.log"}) {
    ASSERT_TRUE(fs::exists(dir.path() / name)) << name;
    EXPECT_LE(fs::file_size(dir.path() / name), 1000u) << name;
    kept += readAll(dir.path() / name);
  }
  // The newest lines, in order, with nothing lost between the files.
  EXPECT_TRUE(kept.ends_with(lineOf(53) + lineOf(54)));
  const std::string expectedStart = lineOf(55 - static_cast<int>(kept.size() / 100));
  EXPECT_TRUE(kept.starts_with(expectedStart)) << kept.substr(0, 100);
  EXPECT_EQ(kept.size() % 100, 0u);
  EXPECT_GE(kept.size(), 2100u);
}

// What a flush returns after is on disk: every line appended before it,
// in the order appended, while the writer thread writes its own batches.
TEST(RequestLogFiles, AFlushWritesEveryLineBeforeItInOrder) {
  test::TempDir dir;
  const fs::path path = dir.path() / "output.log";
  auto log = RequestLog::open(path, RequestLogLimits{.maxFileBytes = uint64_t{1} << 30,
                                                     .files = 2,
                                                     .flushEvery = std::chrono::milliseconds(0)});
  ASSERT_TRUE(log) << log.error().message;
  constexpr int kLines = 200000;
  std::atomic<int> appended = 0;
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) {
      log->append(std::to_string(i) + "\n");
      appended = i + 1;
    }
  });
  for (int round = 0;; ++round) {
    const int before = appended;
    log->flush();
    std::ifstream in(path, std::ios::binary);
    int expected = 0;
    for (std::string line; expected < before && std::getline(in, line); ++expected)
      if (line != std::to_string(expected)) break;
    if (expected < before) {
      writer.join();
      FAIL() << "round " << round << ": line " << expected << " of the " << before
             << " appended before the flush is missing or out of order";
    }
    if (before == kLines) break;
  }
  writer.join();
}

}  // namespace
}  // namespace tf::http
