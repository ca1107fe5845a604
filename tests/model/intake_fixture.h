// A fresh in-memory event for the intake tests, with what it stored: the
// chip reads and the other device messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_clock.h"
#include "model/chip_data.h"
#include "model/model.h"
#include "model/socket_cmds.h"

namespace tf::test {

class IntakeFixture : public ::testing::Test {
 protected:
  Model m;
  // The moment of intake, on a PC whose zone is UTC: 2025-03-01 01:30:00.2509.
  std::shared_ptr<FixedClock> clock = fixClock(m, Time{1740792600, 250900000, 0});
  void SetUp() override { ASSERT_TRUE(m.InitDB("")); }

  std::vector<ChipData> reads() {
    EXPECT_TRUE(GetAllChipData(m, -1, 0));
    return m.ChipDataRecords;
  }
  // The device messages other than reads; only those of `cmd` when given.
  std::vector<SocketGetCmd> cmds(const std::string& cmd = {}) {
    EXPECT_TRUE(SocketCmdRecord(m, cmd, -1));
    return m.SocketGetCmds;
  }
};

}  // namespace tf::test
