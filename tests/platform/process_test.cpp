// Running a program and waiting for it, as the ticket printer is run: its
// exit status, a program that outlives its limit stopped, one that cannot
// start refused.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tf::platform {
namespace {

using std::chrono::milliseconds;

#ifndef _WIN32
TEST(RunProgram, GivesTheExitStatusOrWhyThereIsNone) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    milliseconds limit;
    int status;          // when it ends
    std::string failed;  // a part of the failure, when it does not
  } cases[] = {
      {"ends well", {"-c", "exit 0"}, milliseconds(30000), 0, ""},
      {"ends with a failure", {"-c", "exit 3"}, milliseconds(30000), 3, ""},
      {"ends after a while", {"-c", "sleep 0.2; exit 4"}, milliseconds(30000), 4, ""},
      {"is killed", {"-c", "kill -9 $$"}, milliseconds(30000), 0, "signal: Killed"},
      {"outlives its limit",
       {"-c", "exec sleep 30"},
       milliseconds(300),
       0,
       "did not end within 300 ms and was stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ran = runProgram("/bin/sh", c.args, c.limit);
    if (c.failed.empty()) {
      ASSERT_TRUE(ran) << ran.error().message;
      EXPECT_EQ(*ran, c.status);
    } else {
      ASSERT_FALSE(ran);
      EXPECT_NE(ran.error().message.find(c.failed), std::string::npos) << ran.error().message;
    }
  }
  auto missing = runProgram("/nonexistent/printticket", {}, milliseconds(1000));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("exec: \"/nonexistent/printticket\""), std::string::npos);
}
#endif

}  // namespace
}  // namespace tf::platform
