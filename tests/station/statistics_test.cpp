// The statistics routes end to end: the real program over HTTP, its event
// file filled through a second SQLite connection, the answers compared byte
// for byte.
#include <gtest/gtest.h>

#include <string>

#include "db/database.h"
#include "support/station.h"

namespace tf::test {
namespace {

// The rows of one table, each statement with its values.
void fill(const Station& station, const std::vector<std::string>& statements) {
  // The name race.zdb comes from Name=race in the create call, so that call has to come first and
  // the two names must change together. ASSERT_TRUE returns from the enclosing function on
  // failure, which is why fill returns void; the failing SQL is printed.
  auto db = db::Database::open((station.folder() / "race.zdb").string());
  for (const auto& sql : statements) ASSERT_TRUE(db.run(sql)) << sql;
}

TEST(StatisticsRoutes, ExactAnswersFromEmptyAndFilledEventFiles) {
  Station station;
  EXPECT_EQ(station.get("/api/echartsData/getRecords").body, kNoEventFileAnswer);
  EXPECT_EQ(station.get("/api/echartsData/claimStatistics").body, kNoEventFileAnswer);
  ASSERT_EQ(station.get("/api/eventFile/create?Name=race").body, R"({"Result":true})");

  auto charts = station.get("/api/echartsData/getRecords");
  EXPECT_EQ(charts.status, 200);
  EXPECT_EQ(charts.headers.find("Content-Type")->second, "application/json; charset=utf-8");
  EXPECT_EQ(
      charts.body,
      R"({"ageGroupChartData":{"ageGroupData":["10-20","20-30","30-40","40-50","50-60","60-70","70-80","其他"],)"
      R"("ageGroupValues":[0,0,0,0,0,0,0,0]},)"
      R"("ageGroupCounts":[{"value":0,"name":"10-20"},{"value":0,"name":"20-30"},{"value":0,"name":"30-40"},)"
      R"({"value":0,"name":"40-50"},{"value":0,"name":"50-60"},{"value":0,"name":"60-70"},)"
      R"({"value":0,"name":"70-80"},{"value":0,"name":"其他"}],)"
      R"("contestCounts":null,"count":0,"dailyChartData":{"dailyData":null,"dailyValues":null},)"
      R"("genderCounts":null,"nationChartData":{"nationData":null,"nationValues":null},)"
      R"("nationCounts":null,"pContestCounts":null,"pGenderCounts":null})");
  EXPECT_EQ(
      station.get("/api/echartsData/claimStatistics").body,
      R"({"claimCountsByDay":{"claimCountsByDayX":null,"claimCountsByDayY":null},"contestCount":null,"count":0,"hourlyCounts":{}})");

  // Ages that stay where they are whatever the day: born 1900, and ID
  // numbers without a birth date.
  fill(station,
       {"INSERT INTO participant_models (bib, gender, contest, chip_code, nation, id_code) VALUES "
        "('A1', 'M', 'marathon', 'E1', 'CHN', '110101190001010012'), "
        "('A2', 'F', 'half', 'E2', 'CHN', 'bad'), "
        "('A3', '女', 'marathon', 'E3', 'KEN', '')",
        "INSERT INTO chip_check_record_models (chip_code, created_at) VALUES "
        "('E1', '2026-05-03 08:00:00+08:00'), ('E1', '2026-05-04 09:00:00+08:00'), "
        "('E2', '2026-05-04 10:00:00.5+08:00'), ('E9', '2026-05-03 11:00:00+08:00')",
        "INSERT INTO distribute_data (uuid, id_code, contest, print_time) VALUES "
        "('u1', 'ID1', 'marathon', '2026-05-01 08:10:00'), "
        "('u2', 'ID2', 'marathon', '2026-05-01 08:50:00'), "
        "('u3', 'ID1', 'marathon', '2026-05-01 08:55:00'), "
        "('u4', 'ID3', 'half', '2026-05-02 14:00:00'), "
        "('u5', 'ID4', 'half', 'not a time')"});

  EXPECT_EQ(
      station.get("/api/echartsData/getRecords").body,
      R"({"ageGroupChartData":{"ageGroupData":["10-20","20-30","30-40","40-50","50-60","60-70","70-80","其他"],)"
      R"("ageGroupValues":[0,0,0,0,0,0,0,3]},)"
      R"("ageGroupCounts":[{"value":0,"name":"10-20"},{"value":0,"name":"20-30"},{"value":0,"name":"30-40"},)"
      R"({"value":0,"name":"40-50"},{"value":0,"name":"50-60"},{"value":0,"name":"60-70"},)"
      R"({"value":0,"name":"70-80"},{"value":3,"name":"其他"}],)"
      R"("contestCounts":[{"value":1,"name":"half"},{"value":1,"name":"marathon"}],"count":2,)"
      R"("dailyChartData":{"dailyData":["2026-05-03","2026-05-04"],"dailyValues":[1,2]},)"
      R"("genderCounts":[{"value":1,"name":"女"},{"value":1,"name":"男"}],)"
      R"("nationChartData":{"nationData":["CHN","KEN"],"nationValues":[2,1]},)"
      R"("nationCounts":[{"value":2,"name":"CHN"},{"value":1,"name":"KEN"}],)"
      R"("pContestCounts":[{"value":2,"name":"marathon"},{"value":1,"name":"half"}],)"
      R"("pGenderCounts":[{"value":1,"name":"F"},{"value":1,"name":"M"},{"value":1,"name":"女"}]})");
  EXPECT_EQ(
      station.get("/api/echartsData/claimStatistics").body,
      R"({"claimCountsByDay":{"claimCountsByDayX":["05-01","05-02"],"claimCountsByDayY":[2,1]},)"
      R"("contestCount":[{"value":1,"name":"half"},{"value":2,"name":"marathon"}],"count":3,)"
      R"("hourlyCounts":{"2026-05-01":[0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
      R"("2026-05-02":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0]}})");

  // A failed read answers in the envelope.
  fill(station, {"DROP TABLE distribute_data"});
  EXPECT_EQ(station.get("/api/echartsData/claimStatistics").body,
            R"({"Err":"no such table: distribute_data","Result":false})");
}

}  // namespace
}  // namespace tf::test
