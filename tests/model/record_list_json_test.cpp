#include "model/record_list_json.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/peer_limits.h"
#include "model/records.h"

namespace tf {
namespace {

TEST(RecordListJson, ListInsideAnAnswerAndOtherKeysSkipped) {
  // Three elements give two records because the null one adds nothing. The lower-case key "name"
  // still fills Name, and the "Setting" array nested under Tail must not be taken for the list.
  auto decoded = decodeRecordList<Setting>(
      R"({"ContestOptions":[{"label":"a","value":[1,{"x":2}]}],"Err":"",)"
      R"("Setting":[{"ID":4,"name":"A","Value":"1","Extra":{"deep":[1,2]}},{"Name":"B"},null],)"
      R"("Result":true,"Tail":{"Setting":[{"Name":"not this one"}]}})",
      "Setting");
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_TRUE(decoded->listFound);
  EXPECT_EQ(decoded->result, true);
  ASSERT_EQ(decoded->records.size(), 2u);
  EXPECT_EQ(decoded->records[0].ID, 4u);
  EXPECT_EQ(decoded->records[0].Name, "A");
  EXPECT_EQ(decoded->records[0].Value, "1");
  EXPECT_EQ(decoded->records[1].Name, "B");
}

TEST(RecordListJson, WholeTextAsTheList) {
  auto decoded = decodeRecordList<DistributeData>(
      R"([{"UUID":"6F1C2A3E-0000-4000-8000-000000000001","Bib":"A1"}])", "");
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ(decoded->records.size(), 1u);
  EXPECT_EQ(decoded->records[0].UUID, "6f1c2a3e-0000-4000-8000-000000000001");
  // An empty array still sets listFound, which tells "no rows" apart from an answer without a
  // list.
  auto empty = decodeRecordList<DistributeData>("[]", "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->listFound);
  EXPECT_TRUE(empty->records.empty());
}

TEST(RecordListJson, AnswersWithoutAList) {
  struct Case {
    const char* text;
    // nullopt stands for a text with no Result key, which must stay distinct from an explicit
    // false.
    std::optional<bool> result;
    const char* err;
  } cases[] = {
      {R"({"Result":false,"Err":"database not connected"})", false, "database not connected"},
      {R"({"Setting":null,"Result":true})", true, ""},
      {R"({})", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto decoded = decodeRecordList<Setting>(c.text, "Setting");
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_FALSE(decoded->listFound) << c.text;
    EXPECT_EQ(decoded->result, c.result) << c.text;
    EXPECT_EQ(decoded->err, c.err) << c.text;
  }
}

TEST(RecordListJson, RefusedTexts) {
  struct Case {
    const char* text;
    const char* listKey;
    const char* errorStart;
  } cases[] = {
      {"", "Setting", "EOF"},
      {"not json", "Setting", "[json.exception.parse_error"},
      {R"({"Setting":[{"Name":"A"})", "Setting", "[json.exception.parse_error"},
      {R"([1])", "Setting", "json: cannot unmarshal array"},
      {R"({"Setting":{"Name":"A"}})", "Setting", "json: cannot unmarshal object into field"},
      {R"({"Setting":"A"})", "Setting", "json: cannot unmarshal string into field"},
      {R"({"Setting":[5]})", "Setting", "json: cannot unmarshal number 5 into a Setting record"},
      {R"({"Setting":[{"Name":7}]})", "Setting",
       "json: cannot unmarshal number 7 into field Setting.Name of type string"},
      {R"({"Setting":[{"Name":["A"]}]})", "Setting", "json: cannot unmarshal array into field"},
      {R"({"Setting":[{"CreatedAt":"soon"}]})", "Setting", "json: cannot parse \"soon\""},
      {R"({"Setting":[]})", "", "json: cannot unmarshal object"},
      {R"("text")", "", "json: cannot unmarshal string"},
  };
  for (const auto& c : cases) {
    auto decoded = decodeRecordList<Setting>(c.text, c.listKey);
    ASSERT_FALSE(decoded) << c.text;
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // message is left open.
    EXPECT_EQ(decoded.error().message.rfind(c.errorStart, 0), 0u)
        << c.text << " -> " << decoded.error().message;
  }
}

// A text read from a stream as it comes decodes as the same text at once:
// the same records, or the same error.
TEST(RecordListJson, AStreamDecodesAsTheWholeText) {
  const std::string texts[] = {
      R"([{"Bib":"A1"},{"Bib":"A2"},{"Bib":"A3"}])",
      std::string("[{}]\0}", 6),
      std::string("[{}]\0", 5),
      std::string("[{\"Bib\":\"A\0B\"}]", 15),
      "[{}] x",
      "[{}]  ",
      R"([{"Bib":"A1"},)",
  };
  for (const auto& text : texts) {
    auto whole = decodeRecordList<DistributeData>(
        text, ListDecoding<DistributeData>{.limits = limits::kMerge});
    std::vector<DistributeData> batches;
    std::istringstream in(text);
    auto streamed = decodeRecordList<DistributeData>(
        in, ListDecoding<DistributeData>{.limits = limits::kMerge,
                                         .onBatch =
                                             [&](std::vector<DistributeData>& batch) {
                                               batches.insert(batches.end(), batch.begin(),
                                                              batch.end());
                                               return Result<void>{};
                                             },
                                         .batchSize = 2});
    ASSERT_EQ(bool(whole), bool(streamed))
        << text << ": " << (whole ? streamed.error().message : whole.error().message);
    if (whole) {
      batches.insert(batches.end(), streamed->records.begin(), streamed->records.end());
      EXPECT_EQ(recordListJson(whole->records, false), recordListJson(batches, false)) << text;
    } else {
      EXPECT_EQ(whole.error().message, streamed.error().message) << text;
    }
  }
}

}  // namespace
}  // namespace tf
