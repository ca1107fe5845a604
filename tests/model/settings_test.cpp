#include "model/settings.h"
#include "db/database.h"

#include <gtest/gtest.h>

#include "fixed_clock.h"

namespace tf {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  Model m;
  // Members are initialised in declaration order, so m must stay above clock, which is built from
  // it.
  std::shared_ptr<FixedClock> clock = test::fixClock(m);
  void SetUp() override { ASSERT_TRUE(m.InitDB("")); }

  // Rows get ascending ids in call order, and tests address them by that id, such as "2" for the
  // second add.
  void add(const std::string& name, const std::string& category, const std::string& value = "") {
    Setting s;
    s.Name = name;
    s.Category = category;
    s.Value = value;
    ASSERT_TRUE(CreateSetting(m, s));
  }
  std::vector<std::string> names(const SettingsFilter& filter) {
    auto rows = Settings_select(m, filter);
    EXPECT_TRUE(rows);
    std::vector<std::string> out;
    for (const auto& s : *rows) out.push_back(s.Name);
    return out;
  }
};

TEST_F(SettingsTest, FilterJoinsTheGivenConditions) {
  add("Marathon", "Event");
  add("Default Contest", "Contest");
  add("X", "Event");
  using V = std::vector<std::string>;
  EXPECT_EQ(names({}), (V{"Marathon", "Default Contest", "X"}));
  EXPECT_EQ(names({.ID = {}, .Name = {}, .Category = "Event", .Description = {}, .Value = {}}),
            (V{"Marathon", "X"}));
  EXPECT_EQ(names({.ID = {}, .Name = "X", .Category = "Event", .Description = {}, .Value = {}}),
            (V{"X"}));
  EXPECT_EQ(names({.ID = "2", .Name = {}, .Category = {}, .Description = {}, .Value = {}}),
            (V{"Default Contest"}));
  // An ID that is no number matches no row; it is not an error.
  EXPECT_EQ(names({.ID = "two", .Name = {}, .Category = {}, .Description = {}, .Value = {}}), V{});
}

TEST_F(SettingsTest, InsertUpdateAndDelete) {
  auto posted = Settings_insert(m, R"({"name":"a","category":"b","value":"c"})");
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->size(), 1u);
  EXPECT_EQ(posted->front().ID, 1u);
  EXPECT_EQ(posted->front().CreatedAt, test::kTestNow);

  const Time later{1740796200, 0, 0};
  clock->set(later);
  // The empty Value is not written, so the stored "c" survives below. An update therefore cannot
  // clear a field by posting an empty text.
  auto put = Settings_update(m, R"({"ID":1,"Value":"","Description":"d"})");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->front().UpdatedAt, later);
  // The answer carries the posted record, not the stored row, so CreatedAt is zero here while the
  // row keeps its own.
  EXPECT_TRUE(put->front().CreatedAt.isZero());
  auto row = Settings_select(m, {});
  EXPECT_EQ((*row)[0].Value, "c");
  EXPECT_EQ((*row)[0].Description, "d");
  EXPECT_EQ((*row)[0].CreatedAt, test::kTestNow);
  EXPECT_EQ((*row)[0].UpdatedAt, later);
  // An ID that matches no row still counts as success.
  EXPECT_TRUE(Settings_update(m, R"({"ID":99,"Name":"x"})"));

  // A delete without conditions is refused, so an empty filter cannot wipe the table.
  EXPECT_EQ(Settings_delete(m, {}).error().message, "WHERE conditions required");
  EXPECT_EQ(Settings_insert(m, "").error().message, "EOF");
  EXPECT_FALSE(Settings_insert(m, R"({"Name":1})"));
  EXPECT_TRUE(
      Settings_delete(m, {.ID = {}, .Name = "a", .Category = {}, .Description = {}, .Value = {}}));
  EXPECT_TRUE(names({}).empty());
}

TEST_F(SettingsTest, AllLeavesOutTheEventAndContestRows) {
  add("Marathon", "Event");
  add("Default Contest", "Contest");
  add("Ticket", "Print");
  auto all = tf::Settings_all(m);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().Name, "Ticket");
}

TEST_F(SettingsTest, EventSettingsReaders) {
  EXPECT_EQ(GetIPFromSettings(m).error().message, "unexpected end of JSON input");
  add("Marathon", "Event", R"({"IP":"127.0.0.1","Signed":"true","TimingID":"42"})");
  add("Other", "Event", R"({"IP":"10.0.0.9"})");
  // With two event rows the first one is read.
  EXPECT_EQ(GetIPFromSettings(m).value(), "127.0.0.1");
  // Signed must be a JSON boolean; the text "true" is refused.
  EXPECT_EQ(GetSignedFromSettings(m).error().message, "获取Signed失败");
  EXPECT_EQ(GetTimingFromSettings(m).error().message, "获取Rovaly计时赛事slug失败");

  // A null error means that the reader is expected to succeed. Sendbib false passes in the first
  // case, so the type is checked and not the truth of the value; in the second, Sendbib is
  // reported before anything later.
  struct Case {
    const char* value;
    const char* ipError;
    const char* signedError;
    const char* timingError;
  } cases[] = {
      {R"({"IP":5,"Signed":true,"Sendbib":false,"TeamSend":true,"TimingID":"1","TimingSlug":"s"})",
       "获取IP失败", nullptr, nullptr},
      {R"({"Signed":true,"Sendbib":"no","TeamSend":true})", "获取IP失败", "获取Sendbib失败",
       "获取Rovaly计时赛事ID失败"},
      {R"({"Signed":true,"Sendbib":true})", "获取IP失败", "获取TeamSend失败",
       "获取Rovaly计时赛事ID失败"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(
        m.DB->run("UPDATE settings SET value = ? WHERE id = 1", {std::string_view(c.value)}));
    auto ip = GetIPFromSettings(m);
    auto sig = GetSignedFromSettings(m);
    auto timing = GetTimingFromSettings(m);
    EXPECT_EQ(ip ? "" : ip.error().message, c.ipError ? c.ipError : "") << c.value;
    EXPECT_EQ(sig ? "" : sig.error().message, c.signedError ? c.signedError : "") << c.value;
    EXPECT_EQ(timing ? "" : timing.error().message, c.timingError ? c.timingError : "") << c.value;
  }
  // Valid JSON that is not an object has to fail as well.
  ASSERT_TRUE(m.DB->run("UPDATE settings SET value = '[1]' WHERE id = 1"));
  EXPECT_FALSE(GetIPFromSettings(m));
}

}  // namespace
}  // namespace tf
