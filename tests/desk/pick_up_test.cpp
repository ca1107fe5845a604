// The pick-up workflow against stand-ins of its peers: each peer failing at
// each phase, and the event file switched while the desk waits. The real
// printer program, platform and host stations are in tests/station.
#include "desk/pick_up.h"

#include <gtest/gtest.h>

#include "../model/fixed_clock.h"
#include "desk_event.h"
#include "model/distribute.h"
#include "model/record_sql.h"
#include "stand_ins.h"

namespace tf::desk {
namespace {

using namespace standin;

class PickUpWorkflow : public ::testing::Test {
 public:
  Model m;
  StationConfig station;
  StandInPrinter printer;
  StandInPlatform platform;
  StandInHost host;
  KnownClaims known;
  PickUpsInFlight inFlight;
  int hostBehind = 0;
  int hostAnswered = 0;
  DeskPeers peers{station,
                  printer,
                  platform,
                  host,
                  known,
                  inFlight,
                  [this] { ++hostBehind; },
                  [this] { ++hostAnswered; }};
  LockWatch watch;

  // Stand-ins as new, reporting to `watch`.
  void freshPeers() {
    printer = {};
    platform = {};
    host = {};
    known.clear();
    watch = {};
    hostBehind = hostAnswered = 0;
    printer.watch = &watch;
    platform.watch = &watch;
    host.watch = &watch;
  }

  void SetUp() override {
    freshPeers();
    station.stationName = "desk-1";
    test::fixClock(m);
    ASSERT_TRUE(m.InitDB(""));
  }
  void event(bool extension, bool waiver, bool notify) { event(m, extension, waiver, notify); }
  static void event(Model& m, bool extension, bool waiver, bool notify) {
    test::addDeskEvent(m, extension ? "198.51.100.7" : "127.0.0.1", waiver, notify);
  }
  std::vector<DistributeData> records() { return records(m); }
  static std::vector<DistributeData> records(Model& m) {
    EXPECT_TRUE(GetAllDistributeData(m, -1));
    return m.DistributeRecords;
  }
};

TEST_F(PickUpWorkflow, EachPeerFailingAtEachPhase) {
  struct Case {
    std::string name;
    bool extension, waiver, notify;
    std::function<void(PickUpWorkflow&)> arrange;
    PickUpResult result;
    size_t prints, stored;
    std::string hostPending, platformPending;
    int releases;
  } cases[] = {
      // name, extension, waiver, notify, arrange, result, prints, stored,
      // hostPending, platformPending, releases
      {"host, all well", false, true, true, {}, PickUpResult::kPrinted, 1, 1, "", "", 0},
      {"waiver unsigned", false, true, false,
       [](auto& t) { t.platform.waiver = answer(200, R"({"runner":{"signed":""}})"); },
       PickUpResult::kWaiverUnsigned, 0, 0, "", "", 0},
      {"platform away at the waiver", false, true, false,
       [](auto& t) { t.platform.waiver = unreachable(); }, PickUpResult::kPlatformUnreachable, 0, 0,
       "", "", 0},
      {"platform refuses the waiver", false, true, false,
       [](auto& t) { t.platform.waiver = answer(503, ""); }, PickUpResult::kPlatformRefused, 0, 0,
       "", "", 0},
      {"printer fails", false, false, true,
       [](auto& t) { t.printer.outcome = fail("exit status 3"); }, PickUpResult::kPrinterFailed, 1,
       0, "", "", 0},
      {"platform away at the notice", false, false, true,
       [](auto& t) { t.platform.notice = unreachable(); }, PickUpResult::kPrintedPlatformNotTold, 1,
       1, "", "1", 0},
      {"platform refuses the notice", false, false, true,
       [](auto& t) { t.platform.notice = answer(500, "boom"); },
       PickUpResult::kPrintedPlatformNotTold, 1, 1, "", "1", 0},
      {"extension, host takes the claim",
       true,
       false,
       false,
       {},
       PickUpResult::kPrinted,
       1,
       1,
       "",
       "",
       0},
      {"extension, host off the network", true, false, false, [](auto& t) { t.host.up = false; },
       PickUpResult::kPrintedHostNotTold, 1, 1, "1", "", 0},
      {"extension, host does not answer the claim", true, false, false,
       [](auto& t) {
         t.host.claimAnswer = {HostClaim::kNotTold, {}, "timed out"};
       },
       PickUpResult::kPrintedHostNotTold, 1, 1, "1", "", 0},
      {"extension, host does not take this station", true, false, false,
       [](auto& t) {
         t.host.claimAnswer = {HostClaim::kNotPaired, {}, "this station is not paired"};
       },
       PickUpResult::kNotPaired, 0, 0, "", "", 0},
      {"extension, host knows the kit is out", true, false, false,
       [](auto& t) {
         t.host.claimAnswer = {HostClaim::kAlreadyPickedUp, {"desk-7", "09:00"}, {}};
       },
       PickUpResult::kAlreadyPickedUp, 0, 0, "", "", 0},
      {"extension, printer fails after the claim", true, false, false,
       [](auto& t) { t.printer.outcome = fail("exit status 3"); }, PickUpResult::kPrinterFailed, 1,
       0, "", "", 1},
      {"extension, host away, its list knows the kit is out", true, false, false,
       [](auto& t) {
         t.host.up = false;
         ASSERT_TRUE(t.known.replaceFromAnswer(
             R"({"Claims":[{"Bib":"A001","PrintTime":"09:00","Station":"desk-7"}]})"));
       },
       PickUpResult::kAlreadyPickedUp, 0, 0, "", "", 0},
      {"extension, host and platform away", true, false, true,
       [](auto& t) {
         t.host.up = false;
         t.platform.notice = unreachable();
       },
       PickUpResult::kPrintedHostNotTold, 1, 1, "1", "1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model each;
    test::fixClock(each);
    ASSERT_TRUE(each.InitDB(""));
    freshPeers();
    event(each, c.extension, c.waiver, c.notify);
    if (c.arrange) c.arrange(*this);
    MeddlingGate gate;
    gate.watch = &watch;
    auto outcome = PickUp(each, peers).print("A001", false, gate);
    EXPECT_EQ(outcomeCode(outcome.result), outcomeCode(c.result)) << outcome.message;
    EXPECT_EQ(printer.runs.size(), c.prints);
    auto stored = records(each);
    ASSERT_EQ(stored.size(), c.stored);
    if (!stored.empty()) {
      EXPECT_EQ(stored[0].Station, "desk-1");
      EXPECT_EQ(stored[0].HostPending, c.hostPending);
      EXPECT_EQ(stored[0].PlatformPending, c.platformPending);
    }
    EXPECT_EQ(host.releases, c.releases);
    // Every wait on a peer let the lock go.
    EXPECT_EQ(watch.callsUnderLock, 0);
    // A host that answered the claim (either way) lets left-behind pick-ups
    // go to it at once; one that did not, has the station try again soon.
    const bool hostAnsweredClaim =
        host.claims > 0 && host.up && host.claimAnswer.kind != HostClaim::kNotTold;
    EXPECT_EQ(hostAnswered, hostAnsweredClaim ? 1 : 0);
    EXPECT_EQ(hostBehind, c.hostPending == "1" ? 1 : 0);
    if (c.result == PickUpResult::kAlreadyPickedUp) {
      EXPECT_EQ(outcome.pickedUp.Station, "desk-7");
    }
  }
}

TEST_F(PickUpWorkflow, AKitOutIsRefusedUnlessASecondTicketIsAskedFor) {
  event(false, false, false);
  NoLock gate;
  EXPECT_EQ(PickUp(m, peers).print("A001", false, gate).result, PickUpResult::kPrinted);
  auto again = PickUp(m, peers).print("A001", false, gate);
  EXPECT_EQ(again.result, PickUpResult::kAlreadyPickedUp);
  EXPECT_EQ(again.pickedUp.Station, "desk-1");
  EXPECT_EQ(again.pickedUp.PrintTime, "2025-03-01 09:30:00");
  EXPECT_EQ(PickUp(m, peers).print("A001", true, gate).result, PickUpResult::kPrinted);
  auto stored = records();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].Again, "1");
  EXPECT_EQ(printer.runs.size(), 2u);
}

// Another request switches the event file while the desk waits on a peer:
// before the kit is recorded, nothing lands in either file and a claim on
// the host is taken back; once it is recorded, the kit's fate is told
// against the file it was recorded in.
TEST_F(PickUpWorkflow, AnEventFileSwitchedDuringAWait) {
  struct Case {
    std::string name;
    int after;  // the wait after which the file is switched
    bool printerFails;
    PickUpResult result;
    size_t prints;
    int releases;
    std::string message;  // a part of it
  } cases[] = {
      {"during the waiver check", 0, false, PickUpResult::kNoEventFile, 0, 0,
       "nothing was recorded"},
      {"during the host's claim", 1, false, PickUpResult::kNoEventFile, 0, 1,
       "nothing was recorded"},
      {"while the ticket prints", 2, false, PickUpResult::kPrinted, 1, 0, ""},
      {"while a ticket fails", 2, true, PickUpResult::kPrinterFailed, 1, 1,
       "stays recorded in the event file that was open when the scan began"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model each;
    test::fixClock(each);
    ASSERT_TRUE(each.InitDB(""));
    freshPeers();
    if (c.printerFails) printer.outcome = fail("exit status 3");
    event(each, true, true, false);
    MeddlingGate gate;
    gate.skip = c.after;
    gate.meddle = [&] { ASSERT_TRUE(each.InitDB("")); };
    auto outcome = PickUp(each, peers).print("A001", false, gate);
    EXPECT_EQ(outcomeCode(outcome.result), outcomeCode(c.result)) << outcome.message;
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    EXPECT_EQ(printer.runs.size(), c.prints);
    EXPECT_EQ(host.releases, c.releases);
    // Nothing in the file switched to.
    EXPECT_TRUE(records(each).empty());
  }
}

}  // namespace
}  // namespace tf::desk
