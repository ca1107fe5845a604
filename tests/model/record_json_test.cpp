#include "model/record_json.h"
#include "model/record_from_json.h"

#include <gtest/gtest.h>

#include "model/records.h"

namespace tf {
namespace {

TEST(RecordJson, SettingIsWrittenInFieldOrder) {
  Setting s;
  s.ID = 3;
  // 1714523405 is 00:30:05 UTC, which the offset of 8 hours turns into 08:30:05; the 500,000,000
  // nanoseconds are written as .5 without trailing zeros.
  s.CreatedAt = Time{1714523405, 500000000, 8 * 3600};
  s.Name = "Event";
  // JSON held in a text field stays text: it is written as a string with its quotes escaped, not
  // as a nested object.
  s.Value = R"({"IP":"127.0.0.1"})";
  EXPECT_EQ(
      recordJson(s),
      R"({"ID":3,"CreatedAt":"2024-05-01T08:30:05.5+08:00","UpdatedAt":"0001-01-01T00:00:00Z",)"
      R"("DeletedAt":null,"Name":"Event","Category":"","Description":"",)"
      R"("Value":"{\"IP\":\"127.0.0.1\"}"})");
}

TEST(RecordJson, SpecialKinds) {
  FileResources f;
  EXPECT_NE(recordJson(f).find(R"("FileBody":null)"), std::string::npos);
  // Bytes are written as base64, so "abc" becomes "YWJj"; a body that was never set is null.
  f.FileBody = "abc";
  // The epoch is a real deletion time. It must not be taken for "not deleted", which is written as
  // null.
  f.DeletedAt = Time{0, 0, 0};
  std::string json = recordJson(f);
  EXPECT_NE(json.find(R"("FileBody":"YWJj")"), std::string::npos);
  EXPECT_NE(json.find(R"("DeletedAt":"1970-01-01T00:00:00Z")"), std::string::npos);
  DistributeData d;
  EXPECT_NE(recordJson(d).find(R"("UUID":"00000000-0000-0000-0000-000000000000")"),
            std::string::npos);
  Results r;
  EXPECT_EQ(recordJson(r).substr(0, 60),
            R"({"Bib":"","StartDateTimeGun":"0001-01-01T00:00:00Z","StartDa)");
  std::vector<Setting> none;
  // The flag decides how an empty list is written: null when true, [] when false.
  EXPECT_EQ(recordListJson(none, true), "null");
  EXPECT_EQ(recordListJson(none, false), "[]");
}

TEST(RecordJson, ReadingMatchesKeysWithoutLetterCase) {
  auto body = nlohmann::json::parse(
      R"({"name":"n","CATEGORY":"c","value":"v","unknown":1,"Description":null,"id":7,)"
      R"("createdAt":"2024-05-01T08:30:05.5+08:00"})");
  // The null Description leaves the field at its default, and the unknown key is ignored rather
  // than refused.
  auto s = recordFromJson<Setting>(body);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->Name, "n");
  EXPECT_EQ(s->Category, "c");
  EXPECT_EQ(s->Value, "v");
  EXPECT_EQ(s->Description, "");
  EXPECT_EQ(s->ID, 7u);
  EXPECT_EQ(formatStored(s->CreatedAt), "2024-05-01 08:30:05.5+08:00");
}

TEST(RecordJson, WrongTypesFailWithTheReaderMessage) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {R"({"Name":5})", "json: cannot unmarshal number 5 into field Setting.Name of type string"},
      {R"({"ID":-1})",
       "json: cannot unmarshal number -1 into field Setting.ID of type unsigned integer"},
      {R"({"ID":"7"})",
       "json: cannot unmarshal string into field Setting.ID of type unsigned integer"},
      {R"({"CreatedAt":"yesterday"})", "json: cannot parse \"yesterday\" as an RFC 3339 time"},
      {R"({"CreatedAt":"2024-01-01T00:00:00+99:99"})",
       "json: cannot parse \"2024-01-01T00:00:00+99:99\" as an RFC 3339 time"},
      {R"({"CreatedAt":"2024-01-01T00:00:00+24:00"})",
       "json: cannot parse \"2024-01-01T00:00:00+24:00\" as an RFC 3339 time"},
      {R"({"CreatedAt":"2024-01-01T00:00:00-08:60"})",
       "json: cannot parse \"2024-01-01T00:00:00-08:60\" as an RFC 3339 time"},
      {R"({"ID":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Setting.ID of type unsigned "
       "integer up to 9223372036854775807"},
      {R"({"ID":18446744073709551615})",
       "json: cannot unmarshal number 18446744073709551615 into field Setting.ID of type unsigned "
       "integer up to 9223372036854775807"},
      {R"([1])", "json: cannot unmarshal array into a Setting record"},
  };
  // The table walks the limits. An unsigned ID is still capped at 9223372036854775807, the largest
  // signed 64-bit value, so one more is refused. A time offset needs hours below 24 and minutes
  // below 60, so +24:00 and -08:60 both fail.
  for (const auto& c : cases) {
    auto s = recordFromJson<Setting>(nlohmann::json::parse(c.body));
    ASSERT_FALSE(s) << c.body;
    EXPECT_EQ(s.error().message, c.message);
  }
  // A fraction is refused for an integer field, not rounded.
  auto age = recordFromJson<ParticipantModel>(nlohmann::json::parse(R"({"Age":1.5})"));
  ASSERT_FALSE(age);
  age = recordFromJson<ParticipantModel>(nlohmann::json::parse(R"({"Age":9223372036854775808})"));
  ASSERT_FALSE(age);
  EXPECT_EQ(age.error().message,
            "json: cannot unmarshal number 9223372036854775808 into field "
            "ParticipantModel.Age of type integer");

  // The edges themselves are kept exactly.
  auto edges = recordFromJson<ParticipantModel>(nlohmann::json::parse(
      R"({"ID":9223372036854775807,"Age":-9223372036854775808,"CreatedAt":"2024-01-01T00:00:00-23:59"})"));
  ASSERT_TRUE(edges) << edges.error().message;
  EXPECT_EQ(edges->ID, uint64_t{INT64_MAX});
  EXPECT_EQ(edges->Age, INT64_MIN);
  // -23:59 is the furthest offset west that is accepted: 23 * 3600 + 59 * 60 = 86340 seconds,
  // negative.
  EXPECT_EQ(edges->CreatedAt.offsetSeconds, -(23 * 3600 + 59 * 60));
}

TEST(RecordJson, BodiesThatAreNoJson) {
  EXPECT_EQ(parseJsonBody("").error().message, "EOF");
  // A body of blanks counts as empty and gives the same message.
  EXPECT_EQ(parseJsonBody(" \n").error().message, "EOF");
  EXPECT_FALSE(parseJsonBody("{\"a\":"));
  EXPECT_TRUE(parseJsonBody("{}"));
}

TEST(RecordJson, UuidForms) {
  // Braces, the urn:uuid: prefix and missing hyphens are all accepted, and the result is in lower
  // case with hyphens, so the three spellings compare equal once normalised.
  EXPECT_EQ(normaliseUuid("{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}").value(),
            "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(normaliseUuid("urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8").value(),
            "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_EQ(normaliseUuid("6ba7b8109dad11d180b400c04fd430c8").value(),
            "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  // The length is right but the last character is no hex digit; the next one fails on its length.
  EXPECT_FALSE(normaliseUuid("6ba7b810-9dad-11d1-80b4-00c04fd430cz"));
  EXPECT_FALSE(normaliseUuid("short"));
}

}  // namespace
}  // namespace tf
