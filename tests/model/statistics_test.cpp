// The statistics figures over a real (in-memory) event database, rows
// written with SQL so that every stored form can be tried.
#include <gtest/gtest.h>

#include "db/database.h"
#include "model/model.h"
#include "model/statistics_charts.h"
#include "model/statistics_claims.h"

namespace tf {
namespace {

using Pairs = std::vector<CountPair>;

// Counted on 1 March 2025.
constexpr CivilDate kToday{2025, 3, 1};

// An 18-character ID number with the birth text in characters 7 to 14.
std::string idBornOn(const std::string& yyyymmdd) {
  // Six characters, eight of birth date and four more make 18: "20000301" gives
  // "110101200003010012".
  return "110101" + yyyymmdd + "0012";
}

class StatisticsTest : public ::testing::Test {
 protected:
  Model m;
  void SetUp() override { ASSERT_TRUE(m.InitDB("")); }

  struct Runner {
    std::string gender, contest, chip, nation, idCode;
    bool deleted = false;
  };
  void addParticipants(const std::vector<Runner>& runners) {
    for (const auto& r : runners) {
      std::string bib = "B";
      bib += std::to_string(++bibs_);
      ASSERT_TRUE(m.DB->run(
          "INSERT INTO participant_models (bib, gender, contest, chip_code, nation, id_code, "
          "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
          {bib, r.gender, r.contest, r.chip, r.nation, r.idCode,
           r.deleted ? db::Value{std::string_view("2025-01-01 00:00:00+00:00")} : db::Null{}}));
    }
  }
  // A chip-check record stored with this created_at text (none: NULL).
  void check(const std::string& chip, std::optional<std::string> createdAt, bool deleted = false) {
    ASSERT_TRUE(m.DB->run(
        "INSERT INTO chip_check_record_models (chip_code, created_at, deleted_at) VALUES (?, ?, ?)",
        {chip, createdAt ? db::Value{std::string_view(*createdAt)} : db::Null{},
         deleted ? db::Value{std::string_view("2025-01-01 00:00:00+00:00")} : db::Null{}}));
  }
  void pickUp(std::optional<std::string> idCode, const std::string& contest,
              std::optional<std::string> printTime, bool deleted = false,
              std::optional<std::string> bib = "B") {
    auto text = [](const std::optional<std::string>& v) {
      return v ? db::Value{std::string_view(*v)} : db::Null{};
    };
    ASSERT_TRUE(m.DB->run(
        "INSERT INTO distribute_data (uuid, id_code, contest, print_time, deleted_at, bib) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {std::string("u").append(std::to_string(++pickUps_)), text(idCode), contest,
         text(printTime),
         deleted ? db::Value{std::string_view("2025-01-01 00:00:00+00:00")} : db::Null{},
         text(bib)}));
  }
  ChipCheckCharts charts() {
    auto c = GetChipCheckDataAndParticipants(m, kToday);
    EXPECT_TRUE(c) << c.error().message;
    return c.value_or(ChipCheckCharts{});
  }
  ClaimStatistics claims() {
    auto c = GetClaimStatistics(m);
    EXPECT_TRUE(c) << c.error().message;
    return c.value_or(ClaimStatistics{});
  }

 private:
  int bibs_ = 0;
  int pickUps_ = 0;
};

// Pairs counts with kAgeGroups by position. The list must hold at least as many numbers as there
// are groups, since it is indexed without a check.
Pairs ageGroups(std::vector<int64_t> counts) {
  Pairs out;
  for (size_t i = 0; i < kAgeGroups.size(); ++i)
    out.push_back({counts[i], std::string(kAgeGroups[i])});
  return out;
}

TEST_F(StatisticsTest, EmptyTablesGiveEmptyFiguresAndTheEightAgeGroups) {
  auto c = charts();
  EXPECT_EQ(c.count, 0);
  for (const Pairs* list : {&c.genderCounts, &c.contestCounts, &c.pGenderCounts, &c.pContestCounts,
                            &c.nationCounts, &c.dailyCounts})
    EXPECT_TRUE(list->empty());
  // The age groups are listed even at zero, whereas the other lists leave out what has no rows.
  EXPECT_EQ(c.ageGroupCounts, ageGroups({0, 0, 0, 0, 0, 0, 0, 0}));

  auto s = claims();
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(s.contests.empty());
  EXPECT_TRUE(s.days.empty());
  EXPECT_TRUE(s.hourly.empty());
}

TEST_F(StatisticsTest, ParticipantFiguresCountEveryTextAsItIs) {
  // Genders are not merged here: "male" stays apart from "M", and an empty text is a value of its
  // own. The last row is marked deleted, so "chinese" comes to 2 and not 3.
  addParticipants({{"M", "marathon", "", "chinese", ""},
                   {"", "half", "", "", ""},
                   {"male", "marathon", "", "chinese", ""},
                   {"M", "", "", "kenyan", ""},
                   {"M", "marathon", "", "kenyan", ""},
                   {"F", "half", "", "", ""},
                   {"M", "marathon", "", "chinese", "", /*deleted=*/true}});
  auto c = charts();
  // Highest count first, equal counts by name in byte order.
  EXPECT_EQ(c.pGenderCounts, (Pairs{{3, "M"}, {1, ""}, {1, "F"}, {1, "male"}}));
  EXPECT_EQ(c.pContestCounts, (Pairs{{3, "marathon"}, {2, "half"}, {1, ""}}));
  EXPECT_EQ(c.nationCounts, (Pairs{{2, ""}, {2, "chinese"}, {2, "kenyan"}}));
}

TEST_F(StatisticsTest, NationsAfterTheFirstTenCountUnderOther) {
  // The ten are chosen by first appearance in id order, not by count. In the second case 其他 comes
  // first and takes one of the ten places, leaving n02 to n10; n11 and n12 then fold into it,
  // giving 1 + 2 = 3, and it still goes last despite the highest count. In the third, the late n01
  // adds to its own pair, while n11 and the literal 其他 make 2.
  struct Case {
    std::string name;
    std::vector<std::string> nations;  // one participant each, in id order
    Pairs expected;
  } cases[] = {
      {"twelve nations",
       {"n01", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09", "n10", "n11", "n12"},
       {{1, "n01"},
        {1, "n02"},
        {1, "n03"},
        {1, "n04"},
        {1, "n05"},
        {1, "n06"},
        {1, "n07"},
        {1, "n08"},
        {1, "n09"},
        {1, "n10"},
        {2, "其他"}}},
      {"other among the first ten takes the rest and goes last",
       {"其他", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09", "n10", "n11", "n12", "n02"},
       {{2, "n02"},
        {1, "n03"},
        {1, "n04"},
        {1, "n05"},
        {1, "n06"},
        {1, "n07"},
        {1, "n08"},
        {1, "n09"},
        {1, "n10"},
        {3, "其他"}}},
      {"a late nation already among the ten keeps its pair",
       {"n01", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09", "n10", "n11", "n01", "其他"},
       {{2, "n01"},
        {1, "n02"},
        {1, "n03"},
        {1, "n04"},
        {1, "n05"},
        {1, "n06"},
        {1, "n07"},
        {1, "n08"},
        {1, "n09"},
        {1, "n10"},
        {2, "其他"}}},
      {"fewer than ten nations", {"b", "a", "b"}, {{2, "b"}, {1, "a"}}},
  };
  for (const auto& c : cases) {
    // Clearing the table keeps one case's runners out of the next; the bib numbers simply run on.
    ASSERT_TRUE(m.DB->run("DELETE FROM participant_models"));
    std::vector<Runner> runners;
    for (const auto& n : c.nations) runners.push_back({"M", "x", "", n, ""});
    addParticipants(runners);
    EXPECT_EQ(charts().nationCounts, c.expected) << c.name;
  }
}

TEST(AgeGroups, CalendarRuleOnEveryKindOfIdNumber) {
  // Age is the difference in years, less one while the birthday is still to come: on 1 March 2025,
  // a birth on 2 March 1995 gives 30 - 1 = 29. A group includes its lower bound and excludes its
  // upper one, so 30 falls in "30-40". Ages under 10 or from 80 up, and texts without a real date
  // in bytes 7 to 14, go to 其他. The 15-byte number yields "88081800", whose month would be 18.
  struct Case {
    std::string idCode;
    std::string group;
  } cases[] = {
      {idBornOn("20000301"), "20-30"},  // 25 on the day
      {idBornOn("19950302"), "20-30"},  // 29, birthday tomorrow
      {idBornOn("19950301"), "30-40"},  // 30 today
      {idBornOn("20150301"), "10-20"},  // 10 today
      {idBornOn("20150302"), "其他"},   // 9
      {idBornOn("19450302"), "70-80"},  // 79
      {idBornOn("19450301"), "其他"},   // 80
      {idBornOn("20000229"), "20-30"},  // a leap day is a date
      {idBornOn("19990229"), "其他"},   // no such date
      {idBornOn("19991301"), "其他"},   // no such month
      {idBornOn("20300101"), "其他"},   // born after today: a negative age
      {"11010119880818", "30-40"},      // 14 bytes is enough
      {"110101880818001", "其他"},      // 15 bytes: characters 7 to 14 are no date
      {"1101011988", "其他"},           // short
      {"", "其他"},
      {"110101ABCD08180012", "其他"},  // not digits
      {"身份证1988081800", "其他"},    // multi-byte text
  };
  for (const auto& c : cases) {
    // One ID number must land in exactly one group, so the loop expects 1 there and 0 in the
    // others, and checks the group order along the way.
    auto counts = CalculateAgeGroupCounts({c.idCode}, kToday);
    ASSERT_EQ(counts.size(), kAgeGroups.size());
    for (size_t i = 0; i < counts.size(); ++i) {
      EXPECT_EQ(counts[i].Name, kAgeGroups[i]);
      EXPECT_EQ(counts[i].Value, counts[i].Name == c.group ? 1 : 0) << c.idCode << " " << c.group;
    }
  }
}

TEST_F(StatisticsTest, AgeGroupsOfTheLiveParticipantsUseTheIdNumberOnly) {
  addParticipants({{"M", "x", "", "", idBornOn("19900101")},
                   {"M", "x", "", "", idBornOn("19900101")},
                   {"M", "x", "", "", "bad"},
                   {"M", "x", "", "", idBornOn("19600101"), /*deleted=*/true}});
  // Age and AgeGroup of the record play no part.
  ASSERT_TRUE(m.DB->run("UPDATE participant_models SET age = 70, age_group = '70-80'"));
  // Both births in 1990 give age 35, in the third group; "bad" goes to the last one. The deleted
  // runner would be 65 and is absent, and the 70-80 written to the record has no effect.
  EXPECT_EQ(charts().ageGroupCounts, ageGroups({0, 0, 2, 0, 0, 0, 0, 1}));
}

TEST_F(StatisticsTest, CheckedChipsCountOncePerChipForTheirLowestIdHolder) {
  addParticipants({{"F", "half", "C1", "", ""},      // holds C1 first
                   {"M", "marathon", "C1", "", ""},  // also C1: not counted
                   {"female", "marathon", "C2", "", ""},
                   {"男", "marathon", "C3", "", ""},
                   {"M", "10k", "C4", "", ""},
                   {"F", "10k", "C5", "", "", /*deleted=*/true},
                   {"F", "10k", "", "", ""}});  // no chip
  const char* at = "2024-05-03 08:00:00+08:00";
  // C1 is checked three times but is one chip. C5 has only a deleted holder, NOBODY has none, and
  // "c3" does not match C3 because case counts. The empty code finds no holder either, although
  // one runner has an empty chip_code.
  for (const char* chip : {"C1", "C1", "C1", "C2", "C3", "C4", "C5", "NOBODY", "c3", ""})
    check(chip, at);
  // The deleted check must not count, even though C6 gets a live holder on the next line.
  check("C6", at, /*deleted=*/true);
  addParticipants({{"M", "10k", "C6", "", ""}});

  auto c = charts();
  EXPECT_EQ(c.count, 4);  // C1, C2, C3, C4
  // C1 gives one 女 from "F", while C3 and C4 give two 男 from "男" and "M". "female" on C2 is not
  // recognised, so these add up to 3 although four chips are counted.
  EXPECT_EQ(c.genderCounts, (Pairs{{2, "男"}, {1, "女"}}));
  EXPECT_EQ(c.contestCounts, (Pairs{{2, "marathon"}, {1, "10k"}, {1, "half"}}));
  // Every distinct code of a live record counts on its day, owner or not.
  EXPECT_EQ(c.dailyCounts, (Pairs{{8, "2024-05-03"}}));
}

TEST_F(StatisticsTest, EqualCountsComeInByteOrder) {
  // The rows go in with 男 and "b" first, so the expected order cannot come from insertion. In
  // UTF-8, 女 starts with byte E5 and 男 with E7, which puts 女 first.
  addParticipants({{"M", "b", "A", "", ""}, {"女", "a", "B", "", ""}});
  for (const char* chip : {"A", "B"}) check(chip, "2024-05-03 08:00:00");
  auto c = charts();
  EXPECT_EQ(c.genderCounts, (Pairs{{1, "女"}, {1, "男"}}));
  EXPECT_EQ(c.contestCounts, (Pairs{{1, "a"}, {1, "b"}}));
}

TEST_F(StatisticsTest, EachChipCountsOnTheDayOfItsLatestCheck) {
  check("A", "2024-05-03 08:00:00+08:00");
  check("A", "2024-05-04 09:00:00+08:00");
  check("B", "2024-05-04 07:00:00+08:00");
  // The latest by the instant, not by the text: 01:00 at +08:00 is 17:00 UTC
  // of the day before, earlier than 18:00 UTC.
  check("C", "2024-05-05 01:00:00+08:00");
  check("C", "2024-05-04T18:00:00Z");
  // Of two checks at one instant the first stands.
  check("D", "2024-05-06 00:30:00+08:00");
  check("D", "2024-05-05 16:30:00+00:00");
  // A, B and C fall on 4 May and D on 6 May. D's two checks are the same instant, 16:30 UTC on the
  // 5th, so the first row's own date is used. A no longer counts on 3 May.
  EXPECT_EQ(charts().dailyCounts, (Pairs{{3, "2024-05-04"}, {1, "2024-05-06"}}));
}

TEST_F(StatisticsTest, EveryStoredTimeFormGivesItsOwnClockDate) {
  // The date is read off the stored clock without conversion: 23:30Z on 3 May would be 4 May at
  // +08:00, yet it counts on the 3rd. A time that is unreadable or NULL does not drop the check;
  // it counts on 0001-01-01.
  struct Case {
    std::optional<std::string> createdAt;
    std::string date;
  } cases[] = {
      {"2024-05-03 23:59:59.999+08:00", "2024-05-03"},
      {"2024-05-03 00:00:00-05:00", "2024-05-03"},
      {"2024-05-03T10:00:00+08:00", "2024-05-03"},
      {"2024-05-03T23:30:00Z", "2024-05-03"},
      {"2024-05-03 10:00:00", "2024-05-03"},  // no offset
      {"2024-05-03 10:00", "2024-05-03"},     // no seconds
      {"2024-05-03", "2024-05-03"},           // a bare date
      {"yesterday", "0001-01-01"},            // unreadable: the zero time
      {"", "0001-01-01"},
      {std::nullopt, "0001-01-01"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.DB->run("DELETE FROM chip_check_record_models"));
    check("A", c.createdAt);
    EXPECT_EQ(charts().dailyCounts, (Pairs{{1, c.date}})) << c.createdAt.value_or("NULL");
  }
}

TEST_F(StatisticsTest, AFailedReadIsReturned) {
  // Dropping a table is a simple way to make the query fail; SQLite's own message is expected to
  // come through unchanged.
  ASSERT_TRUE(m.DB->run("DROP TABLE chip_check_record_models"));
  auto c = GetChipCheckDataAndParticipants(m, kToday);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, "no such table: chip_check_record_models");
  ASSERT_TRUE(m.DB->run("DROP TABLE distribute_data"));
  auto s = GetClaimStatistics(m);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "no such table: distribute_data");
  // InitDB was not called on this model, so both functions have to report an error instead of
  // figures.
  Model closed;
  EXPECT_FALSE(GetChipCheckDataAndParticipants(closed, kToday));
  EXPECT_FALSE(GetClaimStatistics(closed));
}

std::array<int64_t, 24> hours(std::initializer_list<std::pair<size_t, int64_t>> set) {
  // The braces zero the array, so hours that are not listed compare as 0. Each hour given must be
  // below 24, because it is used as an index directly.
  std::array<int64_t, 24> out{};
  for (auto [hour, count] : set) out[hour] = count;
  return out;
}

TEST_F(StatisticsTest, PickUpsCountEachRunnerOncePerGroup) {
  pickUp("ID1", "marathon", "2024-05-01 08:10:00");
  pickUp("ID1", "marathon", "2024-05-01 08:20:00");  // re-printed ticket
  pickUp("ID2", "marathon", "2024-05-01 08:50:00");
  pickUp("ID1", "marathon", "2024-05-02 14:00:00");                // another day
  pickUp("ID3", "half", "2023-05-01 23:59:59");                    // same day label, another year
  pickUp("ID4", "half", "2024-05-02 14:05:00", /*deleted=*/true);  // marked rows count
  auto s = claims();
  // Each figure counts distinct ID numbers within its own group, so the groups need not add up to
  // the total. The total is ID1 to ID4, but the days give 3 + 2 = 5 because ID1 appears on two of
  // them.
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.contests, (Pairs{{2, "half"}, {2, "marathon"}}));
  // Day labels leave out the year, so ID3 of 2023 joins ID1 and ID2 under "05-01". The hourly
  // table is keyed by the full date and keeps the years apart; there, ID1's two prints at 8 count
  // once.
  EXPECT_EQ(s.days, (Pairs{{3, "05-01"}, {2, "05-02"}}));
  EXPECT_EQ(s.hourly,
            (std::map<std::string, std::array<int64_t, 24>>{{"2023-05-01", hours({{23, 1}})},
                                                            {"2024-05-01", hours({{8, 2}})},
                                                            {"2024-05-02", hours({{14, 2}})}}));
}

TEST_F(StatisticsTest, PickUpTimesInEveryFormAndUnreadableOnesSkipped) {
  struct Case {
    std::optional<std::string> printTime;
    // A bad print time excludes the pick-up from the total and the contests too, not just from the
    // time figures. This differs from the chip checks, where an unreadable time still counts on
    // the zero date.
    std::string date;  // empty: counted nowhere
    size_t hour;
  } cases[] = {
      {"2024-05-01 08:10:00", "2024-05-01", 8},
      {"2024-05-01T08:10:00", "2024-05-01", 8},
      {"2024-05-01 08:10", "2024-05-01", 8},
      {"2024-05-01 08:10:00.25", "2024-05-01", 8},
      {"2024-05-01 08:10:00+08:00", "2024-05-01", 8},  // its own wall clock
      {"2024-05-01T23:10:00Z", "2024-05-01", 23},
      {"2024-05-01", "2024-05-01", 0},  // a bare date is midnight
      {"", "", 0},
      {"08:10", "", 0},
      {"2024-13-01 08:10:00", "", 0},
      {"not a time", "", 0},
      {std::nullopt, "", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m.DB->run("DELETE FROM distribute_data"));
    pickUp("ID1", "marathon", c.printTime);
    auto s = claims();
    const std::string label = c.printTime.value_or("NULL");
    if (c.date.empty()) {
      EXPECT_EQ(s.count, 0) << label;
      EXPECT_TRUE(s.contests.empty()) << label;
      EXPECT_TRUE(s.days.empty()) << label;
      EXPECT_TRUE(s.hourly.empty()) << label;
      continue;
    }
    EXPECT_EQ(s.count, 1) << label;
    EXPECT_EQ(s.contests, (Pairs{{1, "marathon"}})) << label;
    // substr(5) cuts the year and its dash: "2024-05-01" becomes "05-01".
    EXPECT_EQ(s.days, (Pairs{{1, c.date.substr(5)}})) << label;
    EXPECT_EQ(s.hourly,
              (std::map<std::string, std::array<int64_t, 24>>{{c.date, hours({{c.hour, 1}})}}))
        << label;
  }
}

TEST_F(StatisticsTest, PickUpsWithoutAnIdNumberCountEachRunnerByBib) {
  // Seven runners collected, three of them with no ID number (NULL, empty,
  // blanks): each is a runner of their own, their second tickets count once.
  pickUp("ID1", "marathon", "2024-05-01 09:00:00", false, "A1");
  pickUp("ID2", "marathon", "2024-05-01 09:10:00", false, "A2");
  pickUp("ID3", "half", "2024-05-01 09:20:00", false, "A3");
  pickUp("ID3", "half", "2024-05-01 09:25:00", false, "A3");
  pickUp(std::nullopt, "relay", "2024-05-01 09:00:00", false, "R1");
  pickUp("", "marathon", "2024-05-01 09:00:00", false, "A4");
  pickUp("", "marathon", "2024-05-01 10:00:00", false, "A4");  // a second ticket
  pickUp(" ", "marathon", "2024-05-01 10:00:00", false, "A5");
  // One ID number under two bibs is one runner (the ID number decides).
  pickUp("ID1", "marathon", "2024-05-01 10:30:00", false, "A9");
  // Neither ID number nor bib: the record alone.
  pickUp("", "half", "2024-05-01 11:00:00", false, "");
  pickUp(std::nullopt, "half", "2024-05-01 11:00:00", false, std::nullopt);
  auto s = claims();
  EXPECT_EQ(s.count, 8);
  EXPECT_EQ(s.contests, (Pairs{{3, "half"}, {4, "marathon"}, {1, "relay"}}));
  EXPECT_EQ(s.days, (Pairs{{8, "05-01"}}));
  EXPECT_EQ(s.hourly.at("2024-05-01"), hours({{9, 5}, {10, 3}, {11, 2}}));
}

// A race of a few thousand runners drawn at random (fixed seed), with
// deleted rows, chips held twice or by nobody, and runners who collect again
// in another contest, day or hour and then in the first one again: the
// figures are those the plain SQL of their definitions gives.
TEST_F(StatisticsTest, ARandomRaceGivesTheFiguresOfPlainSql) {
  uint64_t state = 42;
  auto next = [&](uint64_t below) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % below;
  };
  const char* genders[] = {"M", "F", "男", "女", "", "female"};
  const char* contests[] = {"marathon", "half", "10k", "relay", ""};
  ASSERT_TRUE(m.DB->begin());
  std::vector<std::string> liveIds;
  for (int i = 0; i < 3000; ++i) {
    const std::string id =
        next(20) == 0 ? "bad" : idBornOn(std::to_string(1940 + next(80)).append("0101"));
    const bool deleted = next(25) == 0;
    if (!deleted) liveIds.push_back(id);
    addParticipants({{genders[next(6)], contests[next(5)],
                      next(10) == 0 ? "" : std::string("C").append(std::to_string(next(2500))), "",
                      id, deleted}});
  }
  for (int i = 0; i < 4000; ++i)
    check(std::string("C").append(std::to_string(next(2800))),
          std::string("2024-05-0").append(std::to_string(1 + next(3))).append(" 08:00:00"),
          next(30) == 0);
  for (int i = 0; i < 4000; ++i) {
    // Each runner comes back now and then, to another group or the same.
    const std::string runner = "ID" + std::to_string(next(900));
    char at[32];
    std::snprintf(at, sizeof at, "2024-05-%02d %02d:%02d:00", static_cast<int>(1 + next(3)),
                  static_cast<int>(8 + next(10)), static_cast<int>(next(60)));
    pickUp(runner, contests[next(5)], std::string(at), next(20) == 0, "B" + runner);
  }
  ASSERT_TRUE(m.DB->commit());

  auto pairs = [&](const std::string& sql) {
    Pairs out;
    EXPECT_TRUE(m.DB->query(sql, {}, [&](const db::Row& row) {
      out.push_back({row.int64(0), std::string(row.text(1))});
    }));
    return out;
  };
  auto sortedPairs = [&](const std::string& sql) {
    Pairs out = pairs(sql);
    sortByCount(out);
    return out;
  };
  const std::string owners =
      "WITH owner AS (SELECT chip_code, min(id) AS id FROM participant_models "
      "WHERE deleted_at IS NULL AND chip_code != '' GROUP BY chip_code), "
      "checked AS (SELECT p.gender, p.contest FROM owner JOIN participant_models p USING (id) "
      "WHERE owner.chip_code IN (SELECT chip_code FROM chip_check_record_models "
      "WHERE deleted_at IS NULL)) ";
  auto c = charts();
  EXPECT_EQ(c.count, pairs(owners + "SELECT count(*), '' FROM checked").at(0).Value);
  EXPECT_EQ(c.genderCounts,
            sortedPairs(owners +
                        "SELECT count(*), CASE WHEN gender IN ('M', '男') THEN '男' ELSE '女' END "
                        "AS g FROM checked WHERE gender IN ('M', '男', 'F', '女') GROUP BY g"));
  EXPECT_EQ(c.contestCounts,
            sortedPairs(owners + "SELECT count(*), contest FROM checked GROUP BY contest"));
  EXPECT_EQ(c.pGenderCounts, sortedPairs("SELECT count(*), gender FROM participant_models "
                                         "WHERE deleted_at IS NULL GROUP BY gender"));
  EXPECT_EQ(c.pContestCounts, sortedPairs("SELECT count(*), contest FROM participant_models "
                                          "WHERE deleted_at IS NULL GROUP BY contest"));
  EXPECT_EQ(c.ageGroupCounts, CalculateAgeGroupCounts(liveIds, kToday));

  auto s = claims();
  EXPECT_EQ(s.count, pairs("SELECT COUNT(DISTINCT id_code), '' FROM distribute_data").at(0).Value);
  EXPECT_EQ(s.contests, pairs("SELECT COUNT(DISTINCT id_code), contest FROM distribute_data "
                              "GROUP BY contest ORDER BY contest"));
  EXPECT_EQ(s.days, pairs("SELECT COUNT(DISTINCT id_code), strftime('%m-%d', print_time) AS d "
                          "FROM distribute_data GROUP BY d ORDER BY d"));
  std::map<std::string, std::array<int64_t, 24>> hourly;
  for (const auto& [count, hour] :
       pairs("SELECT COUNT(DISTINCT id_code), strftime('%Y-%m-%d %H', print_time) AS h "
             "FROM distribute_data GROUP BY h"))
    hourly[hour.substr(0, 10)][static_cast<size_t>(std::stoi(hour.substr(11)))] = count;
  EXPECT_EQ(s.hourly, hourly);
}

}  // namespace
}  // namespace tf
