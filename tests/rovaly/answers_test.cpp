/*
 * Feeds literal JSON answers of the race platform to their readers and checks the values or the
 * error text that come out. Bad JSON, or an array where the answer should be an object, is a
 * failed result. A field that is merely absent often is not: it becomes an empty text, an empty
 * list or an empty optional, depending on the reader. The clock score is stricter and fails when
 * its score is missing. The tests share no state and need no server.
 */
#include "rovaly/answers.h"

#include <gtest/gtest.h>

namespace tf::rovaly {
namespace {

// The three runners cover a full record, one with null fields and an empty item, and one with
// nothing but a bib. Keys the reader does not know, such as extra, are passed over.
TEST(RunnerInfo, ReadsEveryFieldTheStationUses) {
  auto runners = readRunnerInfo(R"({"code":0,"runner":[
    {"name":"Li Lei","gender":"M","bib":"A001","epc":"0945FE0A","id_card":"110101199003070012",
     "phone":"13600000000","team":"rocket","area":"A1","t_shirt":"XL","window":"3",
     "age_group":"35","type":"elite","age":34,"item":{"title":"marathon","id":9},"extra":[1]},
    {"bib":"A002","item":{},"age":null,"name":null},
    {"bib":"A003"}]})");
  ASSERT_TRUE(runners) << runners.error().message;
  ASSERT_EQ(runners->size(), 3u);
  const Runner& r = (*runners)[0];
  EXPECT_EQ(r.name, "Li Lei");
  EXPECT_EQ(r.gender, "M");
  EXPECT_EQ(r.bib, "A001");
  EXPECT_EQ(r.epc, "0945FE0A");
  EXPECT_EQ(r.id_card, "110101199003070012");
  EXPECT_EQ(r.phone, "13600000000");
  EXPECT_EQ(r.team, "rocket");
  EXPECT_EQ(r.area, "A1");
  EXPECT_EQ(r.t_shirt, "XL");
  EXPECT_EQ(r.window, "3");
  EXPECT_EQ(r.age_group, "35");
  EXPECT_EQ(r.type, "elite");
  EXPECT_EQ(r.age, 34);
  EXPECT_EQ(r.itemTitle, "marathon");
  // An item without a title and a null name both read as empty text, so null counts as absent.
  EXPECT_EQ((*runners)[1].itemTitle, "");
  EXPECT_EQ((*runners)[1].name, "");
  EXPECT_EQ((*runners)[2].bib, "A003");
}

// A missing or null list succeeds with no runners, while a list or field of the wrong type fails
// the whole answer. The message names the path, such as runner.bib, and both types.
TEST(RunnerInfo, NoListImportsNobodyAndWrongShapesFail) {
  EXPECT_TRUE(readRunnerInfo(R"({"error":"no such race"})")->empty());
  EXPECT_TRUE(readRunnerInfo(R"({"runner":null})")->empty());
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {"", "parse error"},
      {"<html>", "parse error"},
      {"[]", "cannot unmarshal array into the answer"},
      {R"({"runner":{}})", "cannot unmarshal object into runner of type array"},
      {R"({"runner":[{"bib":5}]})", "cannot unmarshal number into runner.bib of type string"},
      {R"({"runner":[{"age":"34"}]})", "cannot unmarshal string into runner.age of type int"},
      {R"({"runner":[{"age":34.5}]})", "cannot unmarshal number into runner.age of type int"},
      {R"({"runner":[{"item":"x"}]})", "cannot unmarshal string into runner.item of type object"},
      {R"({"runner":[{"item":{"title":1}}]})", "runner.item.title"},
      {R"({"runner":["A001"]})", "cannot unmarshal string into runner of type object"},
  };
  for (const auto& c : cases) {
    auto read = readRunnerInfo(c.body);
    ASSERT_FALSE(read) << c.body;
    // Only a part of the message is compared, which leaves room for details around it.
    EXPECT_NE(read.error().message.find(c.message), std::string::npos)
        << c.body << ": " << read.error().message;
  }
}

// The result has two layers: the outer one fails when the answer is not a JSON object, the inner
// optional is empty when there is no list to count. An empty list is therefore 0, not none.
TEST(StatementSigns, CountsTheListOrSaysThereIsNone) {
  EXPECT_EQ(readStatementSigns(R"({"statement_signs":[{"id":1}]})")->value(), 1u);
  EXPECT_EQ(readStatementSigns(R"({"statement_signs":[]})")->value(), 0u);
  EXPECT_EQ(readStatementSigns(R"({"statement_signs":[1,2]})")->value(), 2u);
  // A text in place of the list counts as no list, unlike the runner list, where a wrong type is
  // an error.
  EXPECT_FALSE(readStatementSigns(R"({"statement_signs":"yes"})")->has_value());
  EXPECT_FALSE(readStatementSigns(R"({})")->has_value());
  EXPECT_FALSE(readStatementSigns("not json"));
  EXPECT_FALSE(readStatementSigns("[1]"));
}

// An absent text reads as empty, but a number or a boolean in its place fails and is not
// converted.
TEST(SignedAndSentAnswers, ReadTheirTexts) {
  EXPECT_EQ(*readSigned(R"({"runner":{"signed":"0"}})"), "0");
  EXPECT_EQ(*readSigned(R"({"runner":{}})"), "");
  EXPECT_EQ(*readSigned(R"({})"), "");
  EXPECT_FALSE(readSigned(R"({"runner":{"signed":1}})"));
  EXPECT_FALSE(readSigned("oops"));
  EXPECT_EQ(*readSentMessage(R"({"msg":"已更新"})"), "已更新");
  EXPECT_EQ(*readSentMessage(R"({})"), "");
  EXPECT_FALSE(readSentMessage(R"({"msg":false})"));
  EXPECT_FALSE(readSentMessage(""));
}

// A successful read has three outcomes: a score, no such chip, or no score yet. The checks run in
// that order of weight: the code first, then the total, then the other fields, so a numeric bib
// behind an empty total goes unnoticed.
TEST(ClockScore, FoundMissingChipNoScoreAndBadShapes) {
  auto found = readClockScore(
      R"({"code":"ok","score":{"total_score":"03:01:02","net_score":"03:00:00","bib":"A001","name":"Li"}})");
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->noSuchChip || found->noScore);
  EXPECT_EQ(found->totalScore, "03:01:02");
  EXPECT_EQ(found->netScore, "03:00:00");
  EXPECT_EQ(found->bib, "A001");
  EXPECT_EQ(found->name, "Li");

  // "err" wins even with a score.
  EXPECT_TRUE(readClockScore(R"({"code":"err","score":{"total_score":"1"}})")->noSuchChip);
  // An empty total is no score, whatever else is there.
  EXPECT_TRUE(readClockScore(R"({"score":{"total_score":"","bib":5}})")->noScore);

  // A missing total is a failure, unlike an empty one, and once a total is there the remaining
  // fields are required as well.
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {R"({"code":"ok"})", "Failed to parse score data"},
      {R"({"score":"none"})", "Failed to parse score data"},
      {R"({"score":{}})", "Failed to parse score data: \"total_score\" is missing"},
      {R"({"score":{"total_score":7}})", "Failed to parse score data: \"total_score\" is not text"},
      {R"({"score":{"total_score":"1","bib":"A","name":"B"}})",
       "Failed to parse score data: \"net_score\" is missing"},
      {"[]", "cannot unmarshal array"},
      {"{", "parse error"},
  };
  for (const auto& c : cases) {
    auto read = readClockScore(c.body);
    ASSERT_FALSE(read) << c.body;
    EXPECT_NE(read.error().message.find(c.message), std::string::npos)
        << c.body << ": " << read.error().message;
  }
}

}  // namespace
}  // namespace tf::rovaly
