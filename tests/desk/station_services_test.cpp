// The station's own rounds (notifications sent again, merges into the host)
// against stand-ins of the platform and the host, run one at a time in the
// test's thread: what they send, what they clear, and that a pick-up a desk
// is still handing out is left to that desk.
#include "desk/station_services.h"

#include <gtest/gtest.h>

#include "../model/fixed_clock.h"
#include "desk_event.h"
#include "model/distribute.h"
#include "model/record_sql.h"
#include "stand_ins.h"
#include "support/station.h"

namespace tf::desk {
namespace {

using namespace standin;

constexpr const char* kUuid = "6f1c2a9e-3b7d-4c1e-9a55-0d2f8e7b6a41";

class Services : public ::testing::Test {
 public:
  tf::test::TempDir dir;
  std::mutex requestLock;
  Model m;
  StationConfig station;
  StandInPlatform platform;
  StandInHost host;
  KnownClaims known;
  PickUpsInFlight inFlight;
  LockWatch watch;

  void SetUp() override {
    tf::test::fixClock(m);
    // The services work only in an event file on disk.
    ASSERT_TRUE(m.InitDB((dir.path() / "Race.zdb").string()));
    tf::test::addDeskEvent(m, "198.51.100.7", false, true);
    // Handed out while neither the platform nor the host could be told.
    ASSERT_TRUE(RecordPickUp(m, "A001", kUuid, {"desk-1", false, true, true}));
    host.postAnswer = http::OutboundAnswer{200, R"({"Result":true})"};
    host.getAnswer = http::OutboundAnswer{200, R"({"Claims":[],"Result":true})"};
    platform.watch = &watch;
    host.watch = &watch;
    watch.letGo = true;  // the rounds take the lock only for their own steps
  }
  DeskCounts pending() {
    auto counts = CountPendingPickUps(m);
    EXPECT_TRUE(counts);
    return counts.value_or(DeskCounts{});
  }
};

TEST_F(Services, APickUpADeskIsStillHandingOutIsLeftToIt) {
  StationServices services(requestLock, m, station, platform, host, known, inFlight);
  // One round of each kind; what the peers got so far, and whether the
  // pick-up stays marked for both.
  auto round = [&](int notices, size_t posts, int marked) {
    EXPECT_TRUE(services.sendNotices());
    EXPECT_TRUE(services.mergeIntoHost());
    EXPECT_EQ(platform.notices, notices);
    EXPECT_EQ(host.posts.size(), posts);
    EXPECT_EQ(pending().PlatformPending, marked);
    EXPECT_EQ(pending().HostPending, marked);
  };
  {
    PickUpsInFlight::Hold desk(inFlight, kUuid);
    round(0, 0, 1);
  }
  // The desk is done and could tell neither: the rounds tell them, once.
  round(1, 1, 0);
  EXPECT_NE(host.posts[0].find(kUuid), std::string::npos) << host.posts[0];
  round(1, 1, 0);
}

TEST_F(Services, WhatThePeersDoNotTakeStaysMarkedForTheNextRound) {
  StationServices services(requestLock, m, station, platform, host, known, inFlight);
  platform.notice = answer(503, "busy");
  host.postAnswer = http::OutboundAnswer{200, R"({"Result":false,"Err":"no event file"})"};
  EXPECT_FALSE(services.sendNotices());
  EXPECT_FALSE(services.mergeIntoHost());
  EXPECT_EQ(pending().PlatformPending, 1);
  EXPECT_EQ(pending().HostPending, 1);
  EXPECT_NE(services.lastMerge().find("did not take the records"), std::string::npos)
      << services.lastMerge();
  host.up = false;
  EXPECT_FALSE(services.mergeIntoHost());
  EXPECT_NE(services.lastMerge().find("does not answer"), std::string::npos);
  EXPECT_EQ(watch.callsUnderLock, 0);
}

}  // namespace
}  // namespace tf::desk
