// Network facts of this PC and the ICMP echo between stations.
#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace tf::platform {

struct InterfaceAddress {
  std::string interfaceName;
  bool up = false;
  bool broadcast = false;
  bool loopbackInterface = false;
  // Dotted decimal for IPv4 (also an IPv4-mapped IPv6 address), the usual
  // text for IPv6; empty for link-layer entries.
  std::string address;
  bool isIPv4 = false;
  bool isLoopbackAddress = false;
  bool hasNetmask = false;
};

// Every address of every interface, in the system's order of interfaces.
Result<std::vector<InterfaceAddress>> listInterfaceAddresses();

// The first address that is given with its mask, not loopback and IPv4, on
// an interface that is up and broadcast-capable (when `upAndBroadcastOnly`).
struct IPv4Address {
  std::string interfaceName;
  std::string address;
};
Result<std::vector<IPv4Address>> listIPv4Addresses(bool upAndBroadcastOnly);

// Sends one ICMP echo request (identifier = low 16 bits of the process id,
// the socket as the sequence number, no data) to the IPv4 address and waits up to
// one second for the target's echo reply to it. Works without administrator rights where the system
// offers an unprivileged ICMP socket, else needs a raw socket.
Result<void> Ping(const std::string& ip);

// Whether the host answers: with no up, broadcast-capable interface holding a
// non-loopback IPv4 address, gives false without an error and sends nothing;
// otherwise the outcome of Ping.
Result<bool> IsWLANConnected(const std::string& ip);

}  // namespace tf::platform
