// The three connections against real peers: a pseudo-terminal for the
// serial port, a UDP socket and a TCP server on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "device/manager.h"
#include "device/tcp_client.h"
#include "device/uart.h"
#include "device/udp.h"
#include "support/peers.h"

namespace tf::device {
namespace {

using std::chrono::milliseconds;
using test::eventually;

// Opens the terminal side of a pseudo-terminal as if it were a serial port, and plays the attached
// reader from the other side.
TEST(UartDevice, OpensEightNoneOneAndCarriesBytesBothWays) {
  test::PseudoTerminal reader;
  UartDevice device;
  device.Open(reader.slaveName(), 9600);
  ASSERT_FALSE(device.Err()) << *device.Err();
  EXPECT_TRUE(device.Connected());
  EXPECT_EQ(device.Config.Baud, 9600);

  // Line settings belong to the terminal, not to a descriptor, so a second descriptor sees what
  // the device applied. O_NOCTTY keeps the port from becoming the controlling terminal, and
  // O_NONBLOCK keeps the open from waiting for a carrier.
  int fd = ::open(reader.slaveName().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_EQ(cfgetospeed(&settings), B9600);
  // CS8 under the CSIZE mask is eight data bits; a clear PARENB is no parity and a clear CSTOPB is
  // one stop bit.
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(settings.c_cflag & PARENB);
  EXPECT_FALSE(settings.c_cflag & CSTOPB);

  reader.write("\x01\x02\x03");
  // Bytes arrive at their own time, so the test polls with PeekRx, which leaves them in the
  // buffer; TakeRx then empties it.
  ASSERT_TRUE(eventually([&] { return device.PeekRx() == "\x01\x02\x03"; }));
  EXPECT_EQ(device.TakeRx(), "\x01\x02\x03");
  EXPECT_EQ(device.PeekRx(), "");

  device.QueueTx("ab");
  device.QueueTx("cd");
  // Two queued texts leave in order and without a gap between them.
  EXPECT_EQ(reader.read(4), "abcd");
  // Polled, because the peer can hold the bytes a moment before the device drops them from its
  // queue.
  EXPECT_TRUE(eventually([&] { return device.PeekTx().empty(); }));

  EXPECT_TRUE(device.Close());
  EXPECT_FALSE(device.Connected());
  // A second Close is an error with its own code, so a caller can tell it from a close that went
  // wrong.
  auto again = device.Close();
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("already closed"), std::string::npos);
  EXPECT_EQ(again.error().code, ErrorCode::kAlreadyClosed);
}

TEST(UartDevice, MissingPortFailsWithoutThreads) {
  UartDevice device;
  device.Open("/dev/tessaform-no-such-port", 115200);
  ASSERT_TRUE(device.Err());
  EXPECT_FALSE(device.Connected());
  // A failed open leaves nothing to close, which is a separate question from whether the device is
  // connected.
  EXPECT_FALSE(device.HoldsConnection());
}

TEST(UartDevice, VanishedPortEndsTheDeviceAndCloseStillReturns) {
  test::PseudoTerminal reader;
  UartDevice device;
  device.Open(reader.slaveName(), 115200);
  ASSERT_FALSE(device.Err());
  reader.write("xy");
  ASSERT_TRUE(eventually([&] { return device.PeekRx() == "xy"; }));
  reader.vanish();
  // Nobody calls Close here: the device has to notice the loss by itself, and both the flag and
  // the error must show it.
  EXPECT_TRUE(eventually([&] { return !device.Connected() && device.Err(); }));
  EXPECT_EQ(device.PeekRx(), "xy");  // what came before stays
  // Text queued after the port is gone has nowhere to go; the point is that neither this call nor
  // the Close after it blocks.
  device.QueueTx("lost");
  (void)device.Close();
}

TEST(UartDevice, CloseDoesNotHangOnAWriteThePeerNeverReads) {
  test::PseudoTerminal reader;
  UartDevice device;
  device.Open(reader.slaveName(), 115200);
  ASSERT_FALSE(device.Err());
  // 4 << 20 is 4 MiB. The peer takes a single byte of it, so Close meets a write that cannot
  // finish and has to give it up.
  device.QueueTx(std::string(4 << 20, 'z'));
  // The write has begun (and stays pending: far more than a terminal holds).
  ASSERT_EQ(reader.read(1, milliseconds(10000)), "z");
  EXPECT_TRUE(device.Close());
}

TEST(UartDevice, ReceiveBufferKeepsTheNewestBytes) {
  test::PseudoTerminal reader;
  UartDevice device;
  device.Open(reader.slaveName(), 115200);
  ASSERT_FALSE(device.Err());
  std::string sent;
  // 80 blocks of 1024 bytes are 81920; the buffer keeps 65536, so the first 16 blocks must fall
  // out. The letter changes with each block, so keeping the wrong stretch would not compare equal.
  for (int i = 0; i < 80; ++i) sent += std::string(1024, static_cast<char>('a' + i % 26));
  reader.write(sent);
  // Waits for the end state itself: the buffer reaches its bound long
  // before the last bytes arrive.
  const std::string newest = sent.substr(sent.size() - 64 * 1024);
  EXPECT_TRUE(eventually([&] { return device.PeekRx() == newest; }));
  EXPECT_TRUE(device.Close());
}

TEST(UdpDevice, HoldsBytesUntilTheDeviceHasSpokenThenSendsToItsDevicePort) {
  // device1 only speaks, from a port of its own; device2 sits on the configured device port and is
  // where the queued bytes should arrive.
  test::UdpPeer device1, device2;
  int local = test::freeUdpPort();
  UdpDevice udp;
  udp.Open(std::to_string(local), std::to_string(device2.port()));
  ASSERT_FALSE(udp.Err()) << *udp.Err();
  // Unlike the serial device, a UDP device opened without error does not report Connected; the TCP
  // test below finds the same.
  EXPECT_FALSE(udp.Connected());

  udp.QueueTx("M7@machineState@9@;");
  // 100 ms of silence alone could be a slow send, so the next check also confirms that the text is
  // still queued.
  EXPECT_EQ(device2.receive(milliseconds(100)), "");
  EXPECT_EQ(udp.PeekTx(), "M7@machineState@9@;");

  // The first datagram teaches the address; the bytes go to DevicePort, not
  // to the sender's port.
  device1.sendTo(local, "hello;");
  EXPECT_EQ(device2.receive(), "M7@machineState@9@;");
  EXPECT_EQ(udp.DeviceIp(), "127.0.0.1");
  EXPECT_TRUE(eventually([&] { return udp.PeekRx() == "hello;"; }));

  EXPECT_TRUE(udp.Close());
  auto again = udp.Close();
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("closed"), std::string::npos);
}

TEST(UdpDevice, LargeDatagramsArriveWholeAndTakesStopAtAMessageEnd) {
  test::UdpPeer peer;
  int local = test::freeUdpPort();
  UdpDevice udp;
  udp.Open(std::to_string(local), "9");
  ASSERT_FALSE(udp.Err());
  // 99 letters and the semicolon make 100 bytes, so the loop below stops at 600 messages or 60000
  // bytes, which still fits one IPv4 datagram.
  std::string message = std::string(99, 'm') + ";";
  std::string datagram;
  while (datagram.size() + message.size() <= 60000) datagram += message;
  peer.sendTo(local, datagram);
  ASSERT_TRUE(eventually([&] { return udp.PeekRx().size() == datagram.size(); }));
  // The limit of 10240 falls inside the 103rd message, so the take ends at the last semicolon
  // before it: 102 * 100 = 10200 bytes.
  std::string first = udp.TakeRx(10240, ';');
  EXPECT_EQ(first.size(), 10200u);
  EXPECT_EQ(first.back(), ';');
  EXPECT_EQ(udp.PeekRx().size(), datagram.size() - 10200);
  EXPECT_TRUE(udp.Close());
}

TEST(UdpDevice, PortInUseFails) {
  test::UdpPeer taken;
  UdpDevice udp;
  udp.Open("0", "1");  // any free port: works
  EXPECT_FALSE(udp.Err());
  UdpDevice clash;
  clash.Open(std::to_string(taken.port()), "1");
  EXPECT_TRUE(clash.Err());
  UdpDevice badPort;
  // Ports are given as text, and a text that names no port has to end in Err like a port already
  // taken.
  badPort.Open("no-such-service-name", "1");
  EXPECT_TRUE(badPort.Err());
}

TEST(TcpClientDevice, TakesWholeMessagesAndHandsOnAnUnendedOneWhenTheStreamFallsSilent) {
  test::TcpServer server;
  TcpClientDevice tcp;
  tcp.Open("127.0.0.1", std::to_string(server.port()));
  ASSERT_FALSE(tcp.Err()) << *tcp.Err();
  ASSERT_TRUE(server.accept());
  EXPECT_FALSE(tcp.Connected());
  // How many takes in a row may come back empty while an unended message waits. With 2, two takes
  // give nothing and the third hands the message on as it is.
  constexpr int kPatience = 2;

  // A message cut by the stream waits in front of its rest.
  server.write("a;M8@epc@2@2024-05-01_08:30:");
  ASSERT_TRUE(eventually([&] { return tcp.PeekRx().ends_with("08:30:"); }));
  // The take ends at the last semicolon; the cut message stays in the buffer, so the next take is
  // empty and uses up some of the patience.
  EXPECT_EQ(tcp.TakeMessages(1024, ';', kPatience), "a;");
  EXPECT_EQ(tcp.TakeMessages(1024, ';', kPatience), "");
  server.write("02.500,AA12,1;b");
  ASSERT_TRUE(eventually([&] { return tcp.PeekRx().ends_with(";b"); }));
  // Once the rest has come, the message leaves in one piece and only "b" waits.
  EXPECT_EQ(tcp.TakeMessages(1024, ';', kPatience), "M8@epc@2@2024-05-01_08:30:02.500,AA12,1;");

  // Nothing more comes: the unended message goes on as it is after the
  // patience; a take of the limit without a ";" goes on at once.
  for (int take = 0; take < kPatience; ++take)
    EXPECT_EQ(tcp.TakeMessages(1024, ';', kPatience), "");
  EXPECT_EQ(tcp.TakeMessages(1024, ';', kPatience), "b");
  server.write(std::string(1500, 'x'));
  ASSERT_TRUE(eventually([&] { return tcp.PeekRx().size() == 1500; }));
  // 1500 bytes without a semicolon exceed the limit, so 1024 go without any waiting and 476 stay,
  // which are found again after the peer has left.
  EXPECT_EQ(tcp.TakeMessages(1024, ';', kPatience), std::string(1024, 'x'));

  tcp.QueueTx("M7@gunTime@1@;");
  EXPECT_EQ(server.read(14), "M7@gunTime@1@;");

  server.closeConnection();  // the peer goes away; what came stays
  EXPECT_TRUE(eventually([&] { return tcp.Err().has_value(); }));
  EXPECT_EQ(tcp.PeekRx(), std::string(476, 'x'));
  EXPECT_FALSE(tcp.Connected());
  (void)tcp.Close();
}

TEST(TcpClientDevice, RefusedConnectionFails) {
  int port;
  {
    // The server lives only inside this block, so its port has no listener when the client
    // connects.
    test::TcpServer gone;
    port = gone.port();
  }
  TcpClientDevice tcp;
  tcp.Open("127.0.0.1", std::to_string(port));
  EXPECT_TRUE(tcp.Err());
  EXPECT_FALSE(tcp.HoldsConnection());
  auto second = tcp.Close();
  EXPECT_TRUE(second);  // nothing was open
}

TEST(Manager, RegistryRulesOfTheThreeTables) {
  Manager devices;
  test::PseudoTerminal reader;
  const std::string port = reader.slaveName();
  ASSERT_TRUE(devices.OpenUart(port, "115200", {"desk", "left", "desktopReaderA", "1"}));
  // A running port is not opened twice; the first stays registered.
  EXPECT_FALSE(devices.OpenUart(port, "115200", {}));
  ASSERT_EQ(devices.ListUart().size(), 1u);
  EXPECT_EQ(devices.ListUart()[0].second.description.Name, "desk");
  EXPECT_TRUE(devices.ListUart()[0].second.connected);

  // Port and baud are both wrong here and the port's error is the one reported; the baud error
  // shows only on a port that opens.
  auto badBaud = devices.OpenUart("/dev/tessaform-no-such-port", "fast", {});
  EXPECT_EQ(badBaud.error().message, "No such file or directory");
  test::PseudoTerminal other;
  EXPECT_EQ(devices.OpenUart(other.slaveName(), "fast", {}).error().message,
            "baud is not a number");
  // A refused baud must not leave an entry behind, or the port would be listed without ever having
  // run.
  EXPECT_EQ(devices.UartDevices.count(other.slaveName()), 0u);

  EXPECT_TRUE(devices.UpdateUart(port, {}));
  // The update replaces the description whole: fields left empty become empty instead of keeping
  // their old text.
  EXPECT_EQ(devices.ListUart()[0].second.description.DeviceType, "");
  EXPECT_EQ(devices.UpdateUart("COM9", {}).error().message, "no such port device");
  EXPECT_EQ(devices.CloseUart("COM9").error().message, "no such device port COM9");
  EXPECT_TRUE(devices.CloseUart(port));
  // Close keeps the entry in the list and only clears its flag; it takes DeleteUart to remove it.
  EXPECT_FALSE(devices.ListUart()[0].second.connected);
  EXPECT_TRUE(devices.DeleteUart(port));  // closed before: still deleted
  EXPECT_TRUE(devices.ListUart().empty());
  EXPECT_EQ(devices.DeleteUart(port).error().message, "no such device port " + port);

  // UDP: an init under a registered key closes the old socket first.
  std::string local = std::to_string(test::freeUdpPort());
  ASSERT_TRUE(devices.InitUdp(local, "1", {}, "True"));
  EXPECT_TRUE(devices.ListUdp()[0].second.connected);
  ASSERT_TRUE(devices.InitUdp(local, "1", {"gate", "", "", ""}, "yes"));
  // "yes" is not one of the accepted boolean texts, yet the init succeeds and the flag reads
  // false.
  EXPECT_FALSE(devices.ListUdp()[0].second.connected);
  EXPECT_EQ(devices.ListUdp()[0].second.description.Name, "gate");
  EXPECT_EQ(devices.UpdateUdp("1", {}).error().message, "no such port udp device");
  EXPECT_EQ(devices.CloseUdp("1").error().message, "no such udp device port 1");
  EXPECT_TRUE(devices.CloseUdp(local));
  EXPECT_TRUE(devices.DeleteUdp(local));

  // TCP: a failed init registers nothing.
  EXPECT_FALSE(devices.InitTcpClient("2222", "3333", {}, ""));
  EXPECT_TRUE(devices.ListTcpClient().empty());
  EXPECT_EQ(devices.CloseTcpClient("x").error().message, "no such tcp client device port x");
  EXPECT_EQ(devices.UpdateTcpClient("x", {}).error().message, "no such port tcp client device");
  EXPECT_EQ(devices.DeleteTcpClient("x").error().message, "no such device port x");
}

TEST(Manager, BooleanTexts) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(parseBoolText(t), true);
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"})
    EXPECT_EQ(parseBoolText(f), false);
  // Matching is exact: mixed case, empty text and a leading blank give nullopt, which is not the
  // same as false.
  for (const char* bad : {"yes", "tRUE", "", " 1"}) EXPECT_EQ(parseBoolText(bad), std::nullopt);
}

TEST(PrintByteSlice, TwoUpperCaseDigitsAndABlankPerByte) {
  // The blank follows the last byte too, so n bytes give 3n characters.
  EXPECT_EQ(byteSliceText("\x52\x0A"), "52 0A ");
  EXPECT_EQ(byteSliceText(""), "");
}

}  // namespace
}  // namespace tf::device
