// The device intake cycle over real connections on loopback: what a UDP or
// TCP device received is taken (up to the limit, cut after a whole message),
// decoded and stored in one cycle.
#include <gtest/gtest.h>

#include "device/manager.h"
#include "device/timing_protocol.h"
#include "intake_fixture.h"
#include "model/device_intake.h"
#include "support/peers.h"

namespace tf {
namespace {

using test::eventually;

// Builds one complete encoded message, so joining several results gives a stream with known
// message boundaries. Only the serial and the chip code differ between messages.
std::string epc(int serial, const std::string& chip) {
  return device::socketEncode("M7", "epc", std::to_string(serial),
                              "2024-05-01_08:30:00.250," + chip);
}

class DeviceIntakeTest : public test::IntakeFixture {
 protected:
  // A UDP device registered under a free local port, and the peer that
  // plays the timing device.
  device::UdpDevice& openUdp(test::UdpPeer& peer, std::string& local) {
    local = std::to_string(test::freeUdpPort());
    EXPECT_TRUE(m.Devices->InitUdp(local, std::to_string(peer.port()), {}, "true"));
    return *m.Devices->UdpDevices.at(local);
  }
};

TEST_F(DeviceIntakeTest, StoresWhatEachKindOfDeviceReceived) {
  test::UdpPeer udpPeer;
  std::string local;
  device::UdpDevice& udp = openUdp(udpPeer, local);
  test::TcpServer tcpPeer;
  ASSERT_TRUE(m.Devices->InitTcpClient("127.0.0.1", std::to_string(tcpPeer.port()), {}, "true"));
  ASSERT_TRUE(tcpPeer.accept());
  device::TcpClientDevice& tcp = *m.Devices->TcpClientDevices.at("127.0.0.1");

  udpPeer.sendTo(std::stoi(local), epc(1, "U1") + epc(2, "U2"));
  tcpPeer.write(epc(3, "T1"));
  ASSERT_TRUE(eventually([&] { return !udp.PeekRx().empty() && !tcp.PeekRx().empty(); }));

  RunDeviceIntake(m);
  auto rows = reads();
  ASSERT_EQ(rows.size(), 3u);
  struct Want {
    std::string chip, source;
  } wants[] = {{"U1", "UDP"}, {"U2", "UDP"}, {"T1", "TCP Client"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].ChipCode, wants[i].chip);
    EXPECT_EQ(rows[i].SourceType, wants[i].source) << wants[i].chip;
    EXPECT_EQ(rows[i].DeviceIp, "127.0.0.1") << wants[i].chip;
  }
  EXPECT_EQ(udp.PeekRx(), "");
  EXPECT_EQ(tcp.PeekRx(), "");

  RunDeviceIntake(m);  // nothing new: nothing stored twice
  EXPECT_EQ(reads().size(), 3u);
}

TEST_F(DeviceIntakeTest, TakesAtMostTheLimitPerCycleEndingAfterAWholeMessage) {
  test::UdpPeer peer;
  std::string local;
  device::UdpDevice& udp = openUdp(peer, local);
  std::string burst;
  int count = 0;
  // Builds more than 500 bytes beyond the limit, so one cycle cannot take everything.
  for (; burst.size() <= device::kNetworkTakeLimit + 500; ++count)
    burst += epc(count, std::string("C").append(std::to_string(count)));
  peer.sendTo(std::stoi(local), burst);
  // Waits for the whole burst; otherwise a remainder could come from late data and not from the
  // limit.
  ASSERT_TRUE(eventually([&] { return udp.PeekRx().size() == burst.size(); }));

  RunDeviceIntake(m);
  size_t first = reads().size();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, static_cast<size_t>(count));
  std::string rest = udp.PeekRx();
  // What is left must be an unbroken tail of the burst, so nothing was lost or reordered at the
  // cut.
  EXPECT_EQ(rest, burst.substr(burst.size() - rest.size()));
  EXPECT_EQ(rest.rfind("M7@epc@", 0), 0u) << "the rest begins with a whole message";

  RunDeviceIntake(m);
  EXPECT_EQ(reads().size(), static_cast<size_t>(count));
  EXPECT_EQ(udp.PeekRx(), "");
}

TEST(DeviceIntake, WithoutAnEventFileTheBytesAreTakenAndDropped) {
  Model m;
  test::UdpPeer peer;
  std::string local = std::to_string(test::freeUdpPort());
  ASSERT_TRUE(m.Devices->InitUdp(local, std::to_string(peer.port()), {}, "true"));
  device::UdpDevice& udp = *m.Devices->UdpDevices.at(local);
  peer.sendTo(std::stoi(local), epc(1, "LOST"));
  ASSERT_TRUE(eventually([&] { return !udp.PeekRx().empty(); }));

  RunDeviceIntake(m);
  EXPECT_EQ(udp.PeekRx(), "");
  ASSERT_TRUE(m.InitDB(""));
  ASSERT_TRUE(GetAllChipData(m, -1, 0));
  EXPECT_TRUE(m.ChipDataRecords.empty());
}

}  // namespace
}  // namespace tf
