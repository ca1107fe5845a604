/*
 * Checks how workbook headings are mapped to participant fields, how fields are read and set by
 * name, and how an age is worked out from an ID number. title2Tag turns a heading into a field
 * key, and the tag maps lead from such a key to the field name that modify and getValue take. The
 * two age rules are tested apart because they disagree around a birthday. The date of today is
 * passed in, so the results do not depend on the day of the run.
 */
#include "model/participant_vocabulary.h"

#include <gtest/gtest.h>

#include "model/records.h"

namespace tf {
namespace {

// Asterisks, spaces and bracketed notes are dropped and letter case is ignored, so "na(x)me"
// becomes "name" and "**BIB**" becomes "bib". Brackets go only as a closed pair with something
// inside: "name()" and "(name" keep theirs and match nothing.
TEST(Title2Tag, NormalisesAndMatchesSynonyms) {
  struct Case {
    std::string header;
    std::string key;  // empty: no match
  } cases[] = {
      {"姓名（必填）", "name"},
      {"Chip Code*", "chip code"},
      {"E-Mail", "email"},
      {"姓名 (cn)", "name"},
      {"证件号", "ID Code"},
      {"国家", "nation"},
      {"服装", "clothing size"},
      {"**BIB**", "bib"},
      {"(note)bib(more)", "bib"},
      {"na(x)me", "name"},
      {"（注）参赛号", "bib"},
      {"İD Code", "ID Code"},  // Unicode lower-casing: U+0130 lower-cases to "i"
      {"Race Category", "contest"},
      {"window", ""},
      {"Window", ""},
      {"Is Print", ""},
      {"age", ""},
      {"领物窗口", ""},
      {"()", ""},
      {"", ""},
      {"name()", ""},
      {"(name", ""},
      {"姓名（）", ""},
      {"\tname", ""},  // only ASCII blanks go
      {"姓　名", ""},  // a full-width blank stays
  };
  for (const auto& c : cases) {
    auto tag = title2Tag(c.header);
    if (c.key.empty()) {
      ASSERT_FALSE(tag) << c.header;
      EXPECT_EQ(tag.error().message, "no match title") << c.header;
    } else {
      ASSERT_TRUE(tag) << c.header;
      EXPECT_EQ(*tag, c.key) << c.header;
    }
  }
}

TEST(Title2Tag, EveryKeyAndChineseTitleButTwoNamesItsOwnField) {
  for (const auto& f : ParticipantModel::table().fields) {
    // Fields without a key have no heading to test. The four named keys are not recognised as
    // titles; the import matches them by their exact key instead.
    if (f.key.empty() || f.key == "window" || f.key == "Is Print" || f.key == "age" ||
        f.key == "type")
      continue;
    // A synonym that captured the key or Chinese title of another field would show up here.
    EXPECT_EQ(title2Tag(f.key).value_or(""), f.key);
    if (!f.chinese.empty()) {
      EXPECT_EQ(title2Tag(f.chinese).value_or(""), f.key);
    }
  }
}

TEST(ParticipantFields, TagMapsValuesAndModify) {
  auto keys = ParticipantModel::getTagMap("zk_key");
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_EQ(keys["bib"], "Bib");
  EXPECT_EQ(keys["ID Code"], "IdCode");
  EXPECT_EQ(keys["type"], "Type");
  EXPECT_EQ(ParticipantModel::getTagMap("zk_key_chinese").size(), 17u);
  // An unknown tag name gives an empty map, not an error.
  EXPECT_TRUE(ParticipantModel::getTagMap("json").empty());

  // modify writes text fields only, so Age has to be set directly, while getValue also gives a
  // number as text. An unknown field name is ignored by modify and reads as empty text.
  ParticipantModel p;
  p.modify("Name", "Li Lei");
  p.modify("Age", "42");  // no text field: ignored
  p.modify("Nope", "x");
  EXPECT_EQ(p.getValue("Name"), "Li Lei");
  EXPECT_EQ(p.getValue("Age"), "0");
  p.Age = -3;
  EXPECT_EQ(p.getValue("Age"), "-3");
  EXPECT_EQ(p.getValue("Nope"), "");
  EXPECT_EQ(ABC[0], "A");
  EXPECT_EQ(ABC[19], "T");
}

constexpr CivilDate kMarch1st2025{2025, 3, 1};
constexpr CivilDate kFeb28th2025{2025, 2, 28};

// This rule takes the difference of the years, less one if the birthday's day of the year is
// greater than today's. For 1988-08-18 on 1 March 2025 that is 37 - 1 = 36. A birthday on 29
// February 2000 is day 60, and so is 1 March 2025, so nothing is taken off and the age is 25.
TEST(AgeRules, RecordRuleFromTheIdCode) {
  struct Case {
    std::string idCode;
    CivilDate today;
    int64_t age;
    std::string error;
  } cases[] = {
      {"", kMarch1st2025, 0, "身份证为空"},
      {"110101200002290011", kMarch1st2025, 25, ""},  // 29 February 2000 is a date
      {"110101199902290011", kMarch1st2025, 0, "parsing time \"19990229\": day out of range"},
      {"110101199913010011", kMarch1st2025, 0, "parsing time \"19991301\": month out of range"},
      {"1101011999ab010011", kMarch1st2025, 0,
       "parsing time \"1999ab01\" as \"20060102\": cannot parse \"ab01\" as \"01\""},
      {"110101880818001", kMarch1st2025, 36, ""},     // 15 bytes: 1988-08-18
      {"1101018808180011", kMarch1st2025, 20, ""},    // 16 bytes: no rule, 20
      {"110101200003010011", kMarch1st2025, 24, ""},  // day 61 of 2000 after day 60 of 2025
      {"110101200003010011", kFeb28th2025, 24, ""},
  };
  for (const auto& c : cases) {
    ParticipantModel p;
    p.IdCode = c.idCode;
    auto age = p.CalculateAgeFromIDCard(c.today);
    if (c.error.empty()) {
      ASSERT_TRUE(age) << c.idCode << ": " << age.error().message;
      EXPECT_EQ(*age, c.age) << c.idCode;
    } else {
      ASSERT_FALSE(age) << c.idCode;
      EXPECT_EQ(age.error().message, c.error);
    }
  }
}

// This rule compares month and day, so a person born on 1 March 2000 turns 25 on 1 March 2025,
// where the record rule above still gives 24. The two cannot be swapped for one another.
TEST(AgeRules, CalendarRuleFromAnIdNumber) {
  EXPECT_EQ(calculateAgeFromIDCard("110101200003010011", kMarch1st2025).value_or(-1), 25);
  EXPECT_EQ(calculateAgeFromIDCard("110101200003010011", kFeb28th2025).value_or(-1), 24);
  auto birth = getBirthDateFromIDCard("110101200002290011");
  ASSERT_TRUE(birth);
  EXPECT_EQ(*birth, (CivilDate{2000, 2, 29}));
  // 14 bytes are enough; a 15-byte number is read the same way.
  EXPECT_EQ(getBirthDateFromIDCard("11010119880818").value_or(CivilDate{}),
            (CivilDate{1988, 8, 18}));
  // The date is read from the eight bytes after the first six. In the 15-byte number these are
  // 88081800, whose month 18 does not exist. The other numbers are too short or hold no real date,
  // and all get the same message.
  for (const char* bad : {"110101880818001", "1101011988081", "110101199902290011", ""})
    EXPECT_EQ(calculateAgeFromIDCard(bad, kMarch1st2025).error().message, "无效的身份证号") << bad;
  EXPECT_EQ(calculateAge({1988, 8, 18}, {2025, 8, 17}), 36);
  EXPECT_EQ(calculateAge({1988, 8, 18}, {2025, 8, 18}), 37);
}

}  // namespace
}  // namespace tf
