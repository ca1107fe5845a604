#include "platform/firewall.h"

namespace tf::platform {

std::vector<FirewallResult> ensureFirewallRules(const std::vector<FirewallRule>& rules) {
  std::vector<FirewallResult> results;
  for (const auto& rule : rules) results.push_back({rule, FirewallOutcome::kNotManaged, ""});
  return results;
}

}  // namespace tf::platform
