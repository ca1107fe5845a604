#include "platform/network.h"

namespace tf::platform {

Result<std::vector<IPv4Address>> listIPv4Addresses(bool upAndBroadcastOnly) {
  auto addresses = listInterfaceAddresses();
  if (!addresses) return std::unexpected(addresses.error());
  std::vector<IPv4Address> out;
  for (const auto& a : *addresses) {
    if (upAndBroadcastOnly && !(a.up && a.broadcast)) continue;
    if (a.hasNetmask && a.isIPv4 && !a.isLoopbackAddress)
      out.push_back({a.interfaceName, a.address});
  }
  return out;
}

Result<bool> IsWLANConnected(const std::string& ip) {
  auto addresses = listIPv4Addresses(true);
  if (!addresses) return std::unexpected(addresses.error());
  if (addresses->empty()) return false;
  TF_TRY(Ping(ip));
  return true;
}

}  // namespace tf::platform
