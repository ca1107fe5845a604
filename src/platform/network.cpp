/*
 * Narrows the interface addresses to non-loopback IPv4 ones and sends a ping only if a usable
 * interface holds one.
 */
#include "platform/network.h"

namespace tf::platform {

Result<std::vector<IPv4Address>> listIPv4Addresses(bool upAndBroadcastOnly) {
  auto addresses = TF_TRY(listInterfaceAddresses());
  std::vector<IPv4Address> out;
  for (const auto& a : addresses) {
    if (upAndBroadcastOnly && !(a.up && a.broadcast)) continue;
    if (a.hasNetmask && a.isIPv4 && !a.isLoopbackAddress)
      out.push_back({a.interfaceName, a.address});
  }
  return out;
}

Result<bool> IsWLANConnected(const std::string& ip) {
  auto addresses = TF_TRY(listIPv4Addresses(true));
  if (addresses.empty()) return false;
  // A failed ping leaves as an error, so false means no usable address.
  TF_TRY(Ping(ip));
  return true;
}

}  // namespace tf::platform
