// The start-up sequence of the workstation: port arguments, port probe,
// banner, front-end server, polling task, request log, API router, hosts
// entry and browser, then the API server until the process is ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/firewall.h"

namespace tf {

struct Ports {
  std::string webPort = "80";
  std::string apiPort = "8809";
};

// Reads the two optional port arguments (both or none; a single one is
// ignored). Gives the failure line ("web port set wrong", "api port set
// wrong") for an argument that is no integer from 100 to 65535.
std::optional<std::string> readPortArguments(const std::vector<std::string>& args, Ports& ports);

// The banner for the chosen web port, as the lines it prints; `red` marks
// the four warning lines.
struct BannerLine {
  std::string text;
  bool red = false;
};
std::vector<BannerLine> bannerLines(const std::string& vendorUrl, const std::string& frontendHost,
                                    const std::string& webPort);

// The console lines that tell the operator what became of the firewall
// rules: one per rule added, one per rule missing with the command to add
// it; nothing for the rules in place.
std::vector<std::string> firewallLines(const std::vector<platform::FirewallResult>& results);

// Whether the hosts file has a line that contains both texts.
bool checkHostEntryExists(const std::string& hostsFile, const std::string& ip,
                          const std::string& hostName);

// Runs the workstation; gives the process exit status.
int runStation(const std::vector<std::string>& args);

}  // namespace tf
