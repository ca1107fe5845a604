// The bytes of the WLAN test's ICMP echo: the request Ping sends, and the
// judgement of each ICMP message that arrives while it waits. A raw ICMP
// socket is handed every ICMP message the host receives (echo replies to
// other programs' pings, and to this program's other pings, among them), so
// a message counts only when it answers this very request: sent by the
// target, with its identifier and sequence number.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "util/error.h"

namespace tf::platform {

using IPv4Bytes = std::array<uint8_t, 4>;

struct EchoProbe {
  IPv4Bytes target{};
  uint16_t id = 0;
  uint16_t sequence = 0;
  // The system's unprivileged ICMP sockets write their own identifier into
  // the request and hand over only replies that carry it: not checked then.
  bool checkId = true;
};

// Type 8, code 0, checksum, identifier, sequence number; no data.
std::array<unsigned char, 8> echoRequest(uint16_t id, uint16_t sequence);

// What an ICMP message (from its ICMP header on) sent by `from` says about
// the probe: true for its echo reply, false for a message about something
// else (the wait goes on), an error for an ICMP error about the request
// (destination unreachable, time exceeded).
Result<bool> answersProbe(std::span<const unsigned char> message, const IPv4Bytes& from,
                          const EchoProbe& probe);

}  // namespace tf::platform
