// Windows forms of the network facts and the ICMP echo. The echo goes
// through the ICMP helper API, which needs no administrator rights.
// winsock2.h comes before windows.h, and windows.h before the IP helper
// headers.
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format off
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <vector>

#include "platform/network.h"
#include "platform/wide_text.h"

namespace tf::platform {

Result<std::vector<InterfaceAddress>> listInterfaceAddresses() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc;
  // The call writes the size it needs back into size when the buffer is too small. It is a loop
  // because the adapters may grow between two calls.
  do {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  } while (rc == ERROR_BUFFER_OVERFLOW);
  if (rc != NO_ERROR) return fail("GetAdaptersAddresses: " + systemMessage(rc));
  std::vector<InterfaceAddress> out;
  // The list's nodes and the addresses they point to lie inside buffer, which must stay alive and
  // unresized during the walk.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
       adapter = adapter->Next) {
    for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      InterfaceAddress a;
      a.interfaceName = narrow(adapter->FriendlyName);
      a.up = adapter->OperStatus == IfOperStatusUp;
      a.loopbackInterface = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      // Derived from the interface type: everything but loopback, tunnel and PPP counts as
      // broadcast-capable.
      a.broadcast = !a.loopbackInterface && adapter->IfType != IF_TYPE_TUNNEL &&
                    adapter->IfType != IF_TYPE_PPP;
      // Set for each address, so the netmask test in listIPv4Addresses excludes nothing here.
      a.hasNetmask = true;
      char text[INET6_ADDRSTRLEN] = {};
      auto* sa = unicast->Address.lpSockaddr;
      if (sa->sa_family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(sa);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        a.isIPv4 = true;
        a.isLoopbackAddress = in->sin_addr.S_un.S_un_b.s_b1 == 127;
      } else if (sa->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        a.isLoopbackAddress = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
      } else {
        continue;
      }
      a.address = text;
      out.push_back(std::move(a));
    }
  }
  return out;
}

Result<void> Ping(const std::string& ip) {
  IN_ADDR address{};
  // Parsed before the ICMP handle is opened, so this early return has nothing to close.
  if (inet_pton(AF_INET, ip.c_str(), &address) != 1)
    return fail("write ip4 0.0.0.0: invalid address \"" + ip + "\"");
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return fail("IcmpCreateFile: " + systemMessage(GetLastError()));
  // The API needs room for one reply structure plus 8 bytes for an ICMP error; the 64 extra bytes
  // cover that.
  unsigned char reply[sizeof(ICMP_ECHO_REPLY) + 64];
  // Sends no data and blocks for up to 1000 ms; the result is the number of replies stored.
  DWORD count =
      IcmpSendEcho(icmp, address.S_un.S_addr, nullptr, 0, nullptr, reply, sizeof reply, 1000);
  // Saved before IcmpCloseHandle, which may change the last error.
  DWORD error = GetLastError();
  IcmpCloseHandle(icmp);
  if (count == 0) {
    if (error == IP_REQ_TIMED_OUT) return fail("read ip4 0.0.0.0: i/o timeout");
    return fail("IcmpSendEcho: " + systemMessage(error));
  }
  auto* echo = reinterpret_cast<ICMP_ECHO_REPLY*>(reply);
  // A stored reply is not necessarily an echo reply: it can also report a failure such as an
  // unreachable destination, so the status decides.
  if (echo->Status != IP_SUCCESS)
    return fail("got &{Status:" + std::to_string(echo->Status) + "}; want echo reply");
  return {};
}

}  // namespace tf::platform
