/*
 * Checks the text of one access-log line for a request, above all that a method or path chosen by
 * the client cannot start a second line, break the quoting or make the line grow without bound.
 */
#include "http/request_log.h"

#include <gtest/gtest.h>

namespace tf::http {
namespace {

TEST(RequestLogLine, EscapesAndBoundsWhatTheClientSent) {
  const std::string stamp = "2024/05/01 - 08:30:05";
  struct Case {
    std::string method, path, expected;
  };
  // Inside the quoted path, CR, LF, tab and 0x7f become two-digit hex escapes, and quotes and
  // backslashes get a backslash, while UTF-8 text stays readable. The method is cut to 16
  // characters plus "..." when it is too long.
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
  };
  // The duration is passed as 1500 and printed as 1.500ms, so the argument is in microseconds.
  for (const auto& c : cases)
    EXPECT_EQ(RequestLog::line(stamp, 200, 1500, "127.0.0.1", c.method, c.path), c.expected + "\n");

  std::string longPath = "/" + std::string(100000, 'p');
  auto line = RequestLog::line(stamp, 404, 1500, "127.0.0.1", "GET", longPath);
  EXPECT_LT(line.size(), 2200u);
  // A cut path still gets its closing quote and newline after the dots.
  EXPECT_TRUE(line.ends_with("...\"\n"));
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

}  // namespace
}  // namespace tf::http
