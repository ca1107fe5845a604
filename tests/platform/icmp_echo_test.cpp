// The WLAN test's echo: which ICMP messages answer our request. A raw ICMP
// socket sees every ICMP message of the host, so replies to other pings
// must not count as the target's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/icmp_echo.h"

namespace tf::platform {
namespace {

const IPv4Bytes kTarget{198, 51, 100, 7};
const IPv4Bytes kOther{127, 0, 0, 2};

// Only the type byte of a real request is changed, so the checksum still belongs to type 8. The
// reply cases therefore pass only while answersProbe does not verify checksums.
std::vector<unsigned char> echo(unsigned char type, uint16_t id, uint16_t sequence) {
  auto request = echoRequest(id, sequence);
  std::vector<unsigned char> message(request.begin(), request.end());
  message[0] = type;
  return message;
}

// An ICMP error (type 3: destination unreachable) quoting an echo request
// from us to `destination`.
std::vector<unsigned char> unreachable(const IPv4Bytes& destination, uint16_t id,
                                       uint16_t sequence) {
  // Type 3, code 1 and checksum 0x1234, then four unused bytes; what the error quotes starts at
  // offset 8.
  std::vector<unsigned char> message{3, 1, 0x12, 0x34, 0, 0, 0, 0};
  std::vector<unsigned char> ipHeader(20, 0);
  // Version 4 and a header of five 32-bit words, 20 bytes, which puts the quoted echo request at
  // offset 28 of the message.
  ipHeader[0] = 0x45;
  ipHeader[9] = 1;  // ICMP
  std::copy(destination.begin(), destination.end(), ipHeader.begin() + 16);
  message.insert(message.end(), ipHeader.begin(), ipHeader.end());
  auto request = echoRequest(id, sequence);
  message.insert(message.end(), request.begin(), request.end());
  return message;
}

// The checksum is the complement of the sum of the 16-bit words: 0x0800 + 0x1234 + 0x0007 =
// 0x1A3B, which inverts to 0xE5C4. All words are sent high byte first.
TEST(IcmpEcho, TheRequestCarriesItsIdentifierSequenceAndChecksum) {
  auto request = echoRequest(0x1234, 0x0007);
  EXPECT_EQ(std::vector<unsigned char>(request.begin(), request.end()),
            (std::vector<unsigned char>{8, 0, 0xE5, 0xC4, 0x12, 0x34, 0x00, 0x07}));
}

TEST(IcmpEcho, OnlyTheTargetsReplyToThisRequestAnswersIt) {
  // The last field says whether the identifier must match. The system's ICMP socket may put in an
  // identifier of its own, so with false a reply carrying 0x5555 still answers a probe sent with
  // 0x1234.
  const EchoProbe probe{kTarget, 0x1234, 9, true};
  const EchoProbe datagramProbe{kTarget, 0x1234, 9, false};
  struct Case {
    const char* what;
    std::vector<unsigned char> message;
    IPv4Bytes from;
    EchoProbe probe;
    bool answers;
  } cases[] = {
      {"the reply", echo(0, 0x1234, 9), kTarget, probe, true},
      {"a reply from another host", echo(0, 0x1234, 9), kOther, probe, false},
      {"another program's reply", echo(0, 0x4321, 9), kTarget, probe, false},
      {"a reply to another ping of ours", echo(0, 0x1234, 10), kTarget, probe, false},
      {"an echo request", echo(8, 0x1234, 9), kTarget, probe, false},
      {"a reply through the system's ICMP socket", echo(0, 0x5555, 9), kTarget, datagramProbe,
       true},
      {"an error about another host's request", unreachable(kOther, 0x1234, 9), kOther, probe,
       false},
      {"an error about another request", unreachable(kTarget, 0x1234, 3), kOther, probe, false},
      {"a message cut short", {0, 0, 0, 0}, kTarget, probe, false},
      {"an error cut short", {3, 1, 0, 0, 0, 0, 0, 0, 0x45}, kTarget, probe, false},
  };
  for (const auto& c : cases) {
    auto answer = answersProbe(c.message, c.from, c.probe);
    // A message that is not ours must give a plain false, not an error, because an error would end
    // the wait before the real reply arrives. Truncated messages count as not ours too.
    ASSERT_TRUE(answer) << c.what << ": " << answer.error().message;
    EXPECT_EQ(*answer, c.answers) << c.what;
  }
}

// The error comes from an address other than the target, as a router's would, so it is matched by
// the destination, identifier and sequence it quotes, not by its sender. The text shows the
// checksum in decimal: 0x1234 is 4660.
TEST(IcmpEcho, AnErrorAboutThisRequestEndsTheWait) {
  const EchoProbe probe{kTarget, 0x1234, 9, true};
  auto answer = answersProbe(unreachable(kTarget, 0x1234, 9), IPv4Bytes{192, 0, 2, 1}, probe);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "got &{Type:3 Code:1 Checksum:4660}; want echo reply");
}

}  // namespace
}  // namespace tf::platform
