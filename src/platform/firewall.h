// The inbound rules of the system's firewall that let the event's other
// stations reach this one: the station's TCP ports (its API port first) and
// the ICMP echo that an extension station sends to its host before every
// pass-on and pull (the Windows firewall drops incoming echoes by default).
// Only Windows has such a firewall to manage; elsewhere nothing is touched.
#pragma once

#include <string>
#include <vector>

namespace tf::platform {

struct FirewallRule {
  std::string name;  // "Tessaform API (TCP 8809)", "Tessaform ping (ICMPv4 echo)"
  int tcpPort = 0;   // 0 for the ICMP echo
};

// The rules for these TCP ports, in their order, then the ICMP echo.
std::vector<FirewallRule> stationFirewallRules(const std::vector<int>& tcpPorts);

// The command that an administrator runs to add the rule by hand (netsh).
std::string firewallCommand(const FirewallRule& rule);

enum class FirewallOutcome {
  kPresent,             // the firewall has a rule of that name
  kAdded,               // added now
  kNeedsAdministrator,  // missing, and only an administrator may add it
  kFailed,              // the firewall could not be asked or changed
  kNotManaged,          // this system's firewall is left alone
};

struct FirewallResult {
  FirewallRule rule;
  FirewallOutcome outcome = FirewallOutcome::kNotManaged;
  std::string message;  // the system's words for kFailed
};

// Adds each rule that the firewall lacks, looked up by its name, so that a
// rule is added once however often the station starts. Blocks for as long
// as the firewall service takes to answer (on Windows usually well under a
// second).
std::vector<FirewallResult> ensureFirewallRules(const std::vector<FirewallRule>& rules);

}  // namespace tf::platform
