/*
 * Builds an ICMP echo request and decides what an incoming ICMP message means for it. Both
 * directions handle 16-bit fields high byte first, whatever the host's byte order. The judgement
 * first sorts by message type: a reply is matched by sender and echo fields, while an error is
 * matched by the request quoted inside it. It keeps no state, so a caller can pass in one message
 * after another until one settles the probe.
 */
#include "platform/icmp_echo.h"

#include <cstdio>
#include <string>

namespace tf::platform {

namespace {

constexpr unsigned char kEchoReply = 0;
constexpr unsigned char kEchoRequest = 8;
constexpr unsigned char kDestinationUnreachable = 3;
constexpr unsigned char kTimeExceeded = 11;

// The Internet checksum: 16-bit words are summed, carries are folded back into the low 16 bits,
// and the result is inverted. For id 1 and sequence 2 the words 0x0800, 0, 1 and 2 sum to 0x0803,
// giving 0xF7FC.
uint16_t checksum(std::span<const unsigned char> data) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (data.size() % 2) sum += static_cast<uint32_t>(data.back() << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint16_t word(std::span<const unsigned char> data, size_t at) {
  return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

// Whether an echo header (type, code, checksum, identifier, sequence)
// carries the probe's identifier and sequence number.
bool carriesProbe(std::span<const unsigned char> echo, const EchoProbe& probe) {
  return (!probe.checkId || word(echo, 4) == probe.id) && word(echo, 6) == probe.sequence;
}

}  // namespace

std::array<unsigned char, 8> echoRequest(uint16_t id, uint16_t sequence) {
  std::array<unsigned char, 8> request{kEchoRequest,
                                       0,
                                       0,
                                       0,
                                       static_cast<unsigned char>(id >> 8),
                                       static_cast<unsigned char>(id & 0xFF),
                                       static_cast<unsigned char>(sequence >> 8),
                                       static_cast<unsigned char>(sequence & 0xFF)};
  // Computed while the checksum field is still zero, as the algorithm requires, and only then
  // stored.
  uint16_t sum = checksum(request);
  request[2] = static_cast<unsigned char>(sum >> 8);
  request[3] = static_cast<unsigned char>(sum & 0xFF);
  return request;
}

Result<bool> answersProbe(std::span<const unsigned char> message, const IPv4Bytes& from,
                          const EchoProbe& probe) {
  if (message.size() < 8) return false;
  const unsigned char type = message[0];
  if (type == kEchoReply) return from == probe.target && carriesProbe(message, probe);
  if (type != kDestinationUnreachable && type != kTimeExceeded) return false;
  // An error quotes the IP header and the first 8 bytes of the datagram it
  // is about: ours when that was our request to the target.
  auto quoted = message.subspan(8);
  if (quoted.size() < 20) return false;
  // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes. Options
  // make it longer, so the echo header's position has to be calculated.
  size_t headerLength = static_cast<size_t>(quoted[0] & 0x0F) * 4;
  if (headerLength < 20 || quoted.size() < headerLength + 8) return false;
  IPv4Bytes destination{quoted[16], quoted[17], quoted[18], quoted[19]};
  auto echo = quoted.subspan(headerLength);
  if (destination != probe.target || echo[0] != kEchoRequest || !carriesProbe(echo, probe))
    return false;
  char text[128];
  std::snprintf(text, sizeof text, "got &{Type:%u Code:%u Checksum:%u}; want echo reply", type,
                message[1], static_cast<unsigned>(word(message, 2)));
  return fail(text);
}

}  // namespace tf::platform
