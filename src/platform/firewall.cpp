#include "platform/firewall.h"

namespace tf::platform {

std::vector<FirewallRule> stationFirewallRules(const std::vector<int>& tcpPorts) {
  std::vector<FirewallRule> rules;
  for (int port : tcpPorts) {
    const std::string name = rules.empty() ? "Tessaform API" : "Tessaform station";
    rules.push_back({name + " (TCP " + std::to_string(port) + ")", port});
  }
  rules.push_back({"Tessaform ping (ICMPv4 echo)", 0});
  return rules;
}

std::string firewallCommand(const FirewallRule& rule) {
  std::string command =
      "netsh advfirewall firewall add rule name=\"" + rule.name + "\" dir=in action=allow ";
  if (rule.tcpPort == 0) return command + "protocol=icmpv4:8,any";
  return command + "protocol=TCP localport=" + std::to_string(rule.tcpPort);
}

}  // namespace tf::platform
