#include "api/midware.h"
#include "db/database.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "model/model.h"
#include "model/settings.h"
#include "platform/network.h"
#include "support/host_system.h"

namespace tf::api {
namespace {

// Clears the global handle before and after each test, so none depends on what ran earlier.
class WlanCheckTest : public ::testing::Test {
 protected:
  httplib::Request req;
  httplib::Response res;

  void SetUp() override { M.DB.reset(); }
  void TearDown() override { M.DB.reset(); }

  // Returns void because the ASSERT macros need that.
  void openWithEventSettings(const std::string& value) {
    ASSERT_TRUE(M.InitDB(""));
    Setting event;
    event.Name = "Race";
    event.Category = "Event";
    event.Value = value;
    ASSERT_TRUE(CreateSetting(M, event));
  }
  bool run() {
    http::Context ctx(req, res);
    return Midware_checkWLANConnected(ctx);
  }
};

TEST_F(WlanCheckTest, NoEventFileStopsLikeTheDatabaseCheck) {
  EXPECT_FALSE(run());
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(
      res.body,
      R"({"Err":"database not connected, open or create event file first","Outcome":"noEventFile",)"
      R"("Result":false})");
}

// The value is valid JSON but has no "IP" member.
TEST_F(WlanCheckTest, UnreadableEventSettingsAnswer500) {
  openWithEventSettings(R"({"Signed":true})");
  EXPECT_FALSE(run());
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, R"({"error":"获取IP失败"})");
}

// On success the check must leave the body empty, or its text would mix with the handler's answer.
TEST_F(WlanCheckTest, AnsweringHostLetsTheHandlerAnswerAlone) {
  if (!test::icmpEchoAllowed()) GTEST_SKIP() << "this machine allows no ICMP echo to this user";
  openWithEventSettings(R"({"IP":"127.0.0.1"})");
  EXPECT_TRUE(run());
  EXPECT_TRUE(res.body.empty());
}

TEST_F(WlanCheckTest, SilentHostIsRefusedWithinAboutASecond) {
  auto lan = platform::listIPv4Addresses(true);
  if (!lan || lan->empty()) GTEST_SKIP() << "no LAN address: the check sends no echo at all";
  // An address of the documentation range that nobody answers.
  openWithEventSettings(R"({"IP":"203.0.113.77"})");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(run());
  // Three seconds leave a slow machine some slack over the expected one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(res.status, 200);
  auto body = nlohmann::json::parse(res.body);
  EXPECT_EQ(body["Result"], false);
  EXPECT_FALSE(body["Err"].get<std::string>().empty());
}

TEST_F(WlanCheckTest, TextThatIsNoAddressIsRefused) {
  openWithEventSettings(R"({"IP":"host.example"})");
  EXPECT_FALSE(run());
  EXPECT_NE(res.body.find("\"Result\":false"), std::string::npos);
}

TEST(DbCheck, PassesOnlyWithAHandle) {
  httplib::Request req;
  httplib::Response res;
  http::Context ctx(req, res);
  M.DB.reset();
  EXPECT_FALSE(Midware_checkDbConnected(ctx));
  // A failed open leaves none open.
  ASSERT_FALSE(M.InitDB("/nonexistent-folder/x.zdb"));
  httplib::Response after;
  http::Context again(req, after);
  EXPECT_FALSE(Midware_checkDbConnected(again));
  ASSERT_TRUE(M.InitDB(""));
  httplib::Response opened;
  http::Context third(req, opened);
  EXPECT_TRUE(Midware_checkDbConnected(third));
  M.DB.reset();
}

}  // namespace
}  // namespace tf::api
