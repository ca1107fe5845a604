/*
 * Exercises creating, finding, updating, counting and deleting participants through JSON bodies
 * and column lookups. The fixture tests run on one fresh database with a clock that can be moved,
 * and check after a refused call that the stored rows are unchanged. GetAllParticipants fills
 * m.Participants, so a test reads the list again before it looks at the rows. The list test works
 * on event files instead, with a second model writing to one of them, to show that a list already
 * read is not served stale.
 */
#include "model/participant.h"

#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "model/record_sql.h"
#include "support/station.h"

namespace tf {
namespace {

class ParticipantTest : public ::testing::Test {
 protected:
  Model m;
  // Declared after m because members are initialised in that order, and fixClock needs a finished
  // model. The pointer is kept so that a test can move the time on.
  std::shared_ptr<FixedClock> clock = test::fixClock(m);
  void SetUp() override { ASSERT_TRUE(m.InitDB("")); }

  // On failure this reports the error and returns an empty record, so the test goes on. The
  // message after << is evaluated only when the check fails, so error() is not called on a
  // success.
  ParticipantModel create(const std::string& body) {
    auto created = CreateParticipant(m, body);
    EXPECT_TRUE(created) << created.error().message;
    return created.value_or(ParticipantModel{});
  }
  std::vector<std::string> bibs(std::string_view field, std::string_view value) {
    auto found = GetParticipant(m, field, value);
    EXPECT_TRUE(found) << found.error().message;
    std::vector<std::string> out;
    for (const auto& p : found.value_or(std::vector<ParticipantModel>{})) out.push_back(p.Bib);
    return out;
  }
};

// Column names match in any letter case, but values must match exactly: "Li Lei" does not find "li
// lei".
TEST_F(ParticipantTest, CreateLooksUpByAnyColumnExactly) {
  auto a = create(R"({"Bib":"A001","Name":"Li Lei","Team":"rocket","Age":31})");
  EXPECT_EQ(a.ID, 1u);
  EXPECT_EQ(a.CreatedAt, test::kTestNow);
  EXPECT_EQ(a.UpdatedAt, test::kTestNow);
  create(R"({"bib":"a002","name":"li lei","team":"rocket"})");  // keys in any case, Bib as sent
  // An ID in the body is kept, so this row gets 10 and not the next free number.
  create(R"({"ID":10,"Bib":"A010","IdCode":"X1"})");
  using V = std::vector<std::string>;
  EXPECT_EQ(bibs("TEAM", "rocket"), (V{"A001", "a002"}));
  EXPECT_EQ(bibs("name", "Li Lei"), (V{"A001"}));
  EXPECT_EQ(bibs("ID_CODE", "X1"), (V{"A010"}));
  EXPECT_EQ(bibs("id", "10"), (V{"A010"}));
  EXPECT_EQ(bibs("age", "31"), (V{"A001"}));
  // Creating a participant keeps the bib's letter case, unlike the workbook import, which
  // upper-cases it. The row is stored as "a002", so "A002" finds nothing.
  EXPECT_EQ(bibs("bib", "A002"), V{});
}

TEST_F(ParticipantTest, AFieldThatNamesNoColumnIsRefusedBeforeAnyStatement) {
  create(R"({"Bib":"A001"})");
  // IDCODE lacks the underscore of ID_CODE, and participant_models.bib is a real column in
  // qualified form; both are refused, so a bare column name is required. Had "bib = bib OR 1" been
  // run as a condition, the deletion would have matched every row, and the count at the end would
  // show it.
  for (const char* field : {"", "IDCODE", "bib = bib OR 1", "bib;", "participant_models.bib"}) {
    auto found = GetParticipant(m, field, "A001");
    ASSERT_FALSE(found) << field;
    EXPECT_EQ(found.error().message,
              "Field \"" + std::string(field) + "\" names no column of participant_models");
    EXPECT_FALSE(DeleteParticipant(m, field, "A001"));
  }
  EXPECT_EQ(CountParticipants(m).value_or(-1), 1);
}

TEST_F(ParticipantTest, CreateRefusesBadBodiesAndDuplicateBibs) {
  create(R"({"Bib":"A001","Name":"first"})");
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {R"({"Bib":"A001"})", "UNIQUE constraint failed: participant_models.bib"},
      {"", "EOF"},
      {R"({"Age":"x"})",
       "json: cannot unmarshal string into field ParticipantModel.Age of type integer"},
      {R"({"Name":7})",
       "json: cannot unmarshal number 7 into field ParticipantModel.Name of type string"},
      {"[1]", "json: cannot unmarshal array into a ParticipantModel record"},
  };
  for (const auto& c : cases) {
    auto created = CreateParticipant(m, c.body);
    ASSERT_FALSE(created) << c.body;
    EXPECT_EQ(created.error().message, c.message);
  }
  // Only the failure is checked here, not the wording of the message.
  EXPECT_FALSE(CreateParticipant(m, "{not json"));
  ASSERT_TRUE(GetAllParticipants(m));
  ASSERT_EQ(m.Participants.size(), 1u);
  EXPECT_EQ(m.Participants[0].Name, "first");
}

TEST_F(ParticipantTest, UpdateWritesOnlyFieldsThatHoldAValue) {
  auto a = create(R"({"Bib":"A001","Name":"Li Lei","Team":"old","Age":30})");
  // One hour after kTestNow (1740796200 - 1740792600 = 3600 s), so a renewed UpdatedAt cannot be
  // mistaken for the time of creation.
  const Time later{1740796200, 0, 0};
  clock->set(later);
  // Empty text and 0 count as no value. The row keeps "Li Lei" and 30 and only Team changes, which
  // also means that this call cannot clear a name or set an age to 0.
  auto updated = UpdateParticipant(m, R"({"ID":1,"Name":"","Team":"new","Age":0})");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->Name, "");  // the body as decoded, not the row
  EXPECT_EQ(updated->UpdatedAt, later);
  ASSERT_TRUE(GetAllParticipants(m));
  const auto& row = m.Participants.at(0);
  EXPECT_EQ(row.Name, "Li Lei");
  EXPECT_EQ(row.Team, "new");
  EXPECT_EQ(row.Age, 30);
  EXPECT_EQ(row.CreatedAt, test::kTestNow);
  EXPECT_EQ(row.UpdatedAt, later);

  // An ID that matches no row, or no ID at all, is still a success that changes nothing; a caller
  // cannot tell from the result whether a row was written.
  EXPECT_TRUE(UpdateParticipant(m, R"({"ID":99,"Name":"ghost"})"));
  EXPECT_TRUE(UpdateParticipant(m, R"({"Name":"ghost"})"));
  EXPECT_EQ(
      UpdateParticipant(m, R"({"ID":"1"})").error().message,
      "json: cannot unmarshal string into field ParticipantModel.ID of type unsigned integer");
  ASSERT_TRUE(GetAllParticipants(m));
  EXPECT_EQ(m.Participants.at(0).Name, "Li Lei");

  // A deletion time marks the row: the reads skip it, the count does not.
  ASSERT_TRUE(UpdateParticipant(m, R"({"ID":1,"DeletedAt":"2024-05-01T08:00:00+08:00"})"));
  ASSERT_TRUE(GetAllParticipants(m));
  EXPECT_TRUE(m.Participants.empty());
  EXPECT_TRUE(bibs("bib", "A001").empty());
  EXPECT_EQ(CountParticipants(m).value_or(-1), 1);
  // A marked row can no longer be updated, but is deleted.
  ASSERT_TRUE(DeleteParticipant(m, "BIB", "A001"));
  EXPECT_EQ(CountParticipants(m).value_or(-1), 0);
}

TEST_F(ParticipantTest, DeleteByFieldAndDeleteAll) {
  create(R"({"Bib":"A001","Team":"x"})");
  create(R"({"Bib":"A002","Team":"x"})");
  create(R"({"Bib":"A003","Team":"y"})");
  // A deletion that matches no row succeeds, and one that matches several removes them all.
  ASSERT_TRUE(DeleteParticipant(m, "BIB", "NOPE"));
  EXPECT_EQ(CountParticipants(m).value_or(-1), 3);
  ASSERT_TRUE(DeleteParticipant(m, "TEAM", "x"));
  EXPECT_EQ(bibs("TEAM", "y"), std::vector<std::string>{"A003"});
  EXPECT_EQ(CountParticipants(m).value_or(-1), 1);
  ASSERT_TRUE(DeleteAllParticipants(m));
  EXPECT_EQ(CountParticipants(m).value_or(-1), 0);
}

// The whole list is read again only when the event file may have changed;
// every kind of change must show in the next read.
TEST(ParticipantList, FollowsEveryChangeOfTheEventFile) {
  test::TempDir dir;
  const std::string a = (dir.path() / "a.zdb").string();
  const std::string b = (dir.path() / "b.zdb").string();
  Model other;  // a second connection, as another program would have
  // The file a is set up last, so `other` stays connected to it. The participant that `other` adds
  // further down therefore lands in a, behind the back of m.
  for (const auto& [file, bib] : {std::pair{b, "B001"}, std::pair{a, "A001"}}) {
    ASSERT_TRUE(other.InitDB(file));
    ASSERT_TRUE(CreateParticipant(other, std::string(R"({"Bib":")") + bib + R"("})"));
  }
  Model m;
  auto list = [&] {
    auto read = GetAllParticipants(m);
    EXPECT_TRUE(read) << read.error().message;
    std::vector<std::string> out;
    for (const auto& p : m.Participants) out.push_back(p.Bib + ":" + p.Name);
    return out;
  };
  using Bibs = std::vector<std::string>;

  ASSERT_TRUE(m.InitDB(a));
  EXPECT_EQ(list(), Bibs{"A001:"});
  // Nothing has changed since the first read, so the list must come out the same and not be
  // emptied or doubled.
  EXPECT_EQ(list(), Bibs{"A001:"});
  // Another file, opened by a connection with the same history so far.
  ASSERT_TRUE(m.InitDB(b));
  EXPECT_EQ(list(), Bibs{"B001:"});

  ASSERT_TRUE(m.InitDB(a));
  EXPECT_EQ(list(), Bibs{"A001:"});
  // Written through the other connection, so m can learn of it only from the event file.
  ASSERT_TRUE(CreateParticipant(other, R"({"Bib":"A002"})"));
  EXPECT_EQ(list(), (Bibs{"A001:", "A002:"}));
  ASSERT_TRUE(UpdateParticipant(m, R"({"ID":2,"Name":"Li"})"));
  EXPECT_EQ(list(), (Bibs{"A001:", "A002:Li"}));
  ASSERT_TRUE(DeleteParticipant(m, "BIB", "A001"));
  EXPECT_EQ(list(), Bibs{"A002:Li"});
  ASSERT_TRUE(DeleteAllParticipants(m));
  EXPECT_EQ(list(), Bibs{});
}

// Without InitDB the calls give an error result instead of crashing.
TEST(ParticipantWithoutDatabase, ReadsFailWithTheModelsMessage) {
  Model m;
  EXPECT_EQ(GetAllParticipants(m).error().message, "data base not connected");
  EXPECT_FALSE(GetParticipant(m, "BIB", "A001"));
  EXPECT_FALSE(CountParticipants(m));
}

}  // namespace
}  // namespace tf
