// The web port probe looks at the fixed ports 80 and 8808.
#include <gtest/gtest.h>

#include "support/serving.h"
#include "support/station.h"

namespace tf::test {
namespace {

TEST(PortProbe, BusyPort8808MovesTheFrontEndTo8088) {
  httplib::Server blocker;
  if (!blocker.bind_to_port("127.0.0.1", 8808))
    GTEST_SKIP() << "port 8808 is taken on this machine";
  Serving serving(blocker);
  {
    Station station({.env = {},
                     .development = true,
                     .args = {"9000", std::to_string(freeTcpPort())},
                     .config = {},
                     .waitReady = true,
                     .startIn = {},
                     .prepare = {}});
    std::string out = station.output();
    EXPECT_NE(out.find("Port 8808 is already in use\n"), std::string::npos);
    EXPECT_NE(out.find(":8088\n"), std::string::npos);
    httplib::Client web("127.0.0.1", 8088);
    auto page = web.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
  }
}

}  // namespace
}  // namespace tf::test
