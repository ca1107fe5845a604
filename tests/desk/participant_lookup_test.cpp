// The desk's participant lookup against a stand-in host: the host's answer
// when it gives one, the local list (and why) when it does not, and a clear
// failure when the event file changed while the host was asked.
#include "desk/participant_lookup.h"

#include <gtest/gtest.h>

#include "../model/fixed_clock.h"
#include "desk/station_sync.h"
#include "model/record_sql.h"
#include "stand_ins.h"

namespace tf::desk {
namespace {

using namespace standin;

Result<http::OutboundAnswer> hostAnswer(int status, std::string body) {
  return http::OutboundAnswer{status, std::move(body)};
}

class Lookup : public ::testing::Test {
 public:
  Model m;
  StationConfig station;
  StandInHost host;
  LockWatch watch;

  void SetUp() override {
    test::fixClock(m);
    ASSERT_TRUE(m.InitDB(""));
    ParticipantModel runner;
    runner.Bib = "A001";
    runner.Name = "here";
    ASSERT_TRUE(insertRecord(*m.DB, runner, test::kTestNow));
    host.watch = &watch;
  }
};

TEST_F(Lookup, TheHostAnswersOrTheLocalListDoesAndSaysWhy) {
  const std::string hostBody = R"({"Err":"","Participants":[{"Bib":"A001"}],"Result":true})";
  struct Case {
    std::string name;
    std::string hostIp;
    bool up;
    Result<http::OutboundAnswer> hostAnswer;
    ParticipantLookup::Source source;
    std::string hostWhy;  // the start of it
  } cases[] = {
      {"this station is the host", "127.0.0.1", true, fail("never asked"),
       ParticipantLookup::kLocal, ""},
      {"the host answers", "198.51.100.7", true, hostAnswer(200, hostBody),
       ParticipantLookup::kHost, ""},
      {"the host refuses", "198.51.100.7", true, hostAnswer(503, "busy"),
       ParticipantLookup::kLocalFallback, "the host station answered with status 503"},
      {"the host is off the network", "198.51.100.7", false, fail("never asked"),
       ParticipantLookup::kLocalFallback, "the host station 198.51.100.7 does not answer"},
      {"the host does not answer in time", "198.51.100.7", true,
       fail("GET http://198.51.100.7:8809/api/distribute/extensionQuery: did not complete within "
            "30000 ms"),
       ParticipantLookup::kLocalFallback, "GET http://198.51.100.7:8809"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.up = c.up;
    host.getAnswer = c.hostAnswer;
    host.gets.clear();
    MeddlingGate gate;
    gate.watch = &watch;
    auto lookup = lookUpParticipants(m, station, host, c.hostIp, "BIB", "A001", gate);
    ASSERT_TRUE(lookup) << lookup.error().message;
    EXPECT_EQ(lookup->source, c.source);
    EXPECT_EQ(lookup->hostWhy.rfind(c.hostWhy, 0), 0u) << lookup->hostWhy;
    if (c.source == ParticipantLookup::kHost) {
      EXPECT_EQ(lookup->hostBody, hostBody);
      EXPECT_TRUE(lookup->participants.empty());
    } else {
      ASSERT_EQ(lookup->participants.size(), 1u);
      EXPECT_EQ(lookup->participants[0].Name, "here");
    }
    const bool asked = c.up && c.hostIp != "127.0.0.1";
    EXPECT_EQ(host.gets, asked ? std::vector<std::string>{"/api/distribute/extensionQuery?"
                                                          "Field=BIB&Value=A001"}
                               : std::vector<std::string>{});
  }
  EXPECT_EQ(watch.callsUnderLock, 0);
}

// Another request opens another event file while the host is asked: neither
// the host's list nor the new file's answers for the event the desk asked in.
TEST_F(Lookup, AnEventFileSwitchedWhileTheHostIsAskedGivesAClearFailure) {
  for (bool hostAnswers : {true, false}) {
    SCOPED_TRACE(hostAnswers);
    host.getAnswer =
        hostAnswers ? hostAnswer(200, R"({"Result":true,"Participants":[]})") : fail("refused");
    MeddlingGate gate;
    gate.skip = 0;
    gate.meddle = [&] { ASSERT_TRUE(m.InitDB("")); };
    auto lookup = lookUpParticipants(m, station, host, "198.51.100.7", "BIB", "A001", gate);
    ASSERT_FALSE(lookup);
    EXPECT_EQ(lookup.error().message, kSwitchedWhileHostAsked);
  }
}

}  // namespace
}  // namespace tf::desk
