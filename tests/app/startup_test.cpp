#include "app/startup.h"
#include "app/static_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tf {
namespace {

// A lone argument is ignored and both defaults stay. The web port is taken before the API port is
// checked: "8080", "70000" reports the API port yet keeps 8080. The cases place the lower bound
// between 99 and 100.
TEST(PortArguments, BothOrNone) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> failure;
    std::string web, api;
  } cases[] = {
      {{}, std::nullopt, "80", "8809"},
      {{"9000"}, std::nullopt, "80", "8809"},
      {{"9000", "9001"}, std::nullopt, "9000", "9001"},
      {{"100", "65535"}, std::nullopt, "100", "65535"},
      {{"99", "8809"}, "web port set wrong", "80", "8809"},
      {{"8080", "70000"}, "api port set wrong", "8080", "8809"},
      {{"x", "8809"}, "web port set wrong", "80", "8809"},
      {{"8080", "80a"}, "api port set wrong", "8080", "8809"},
      {{"9000", "9001", "extra"}, std::nullopt, "9000", "9001"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so the defaults expected after a failure are not left over from an
    // earlier one.
    Ports ports;
    EXPECT_EQ(readPortArguments(c.args, ports), c.failure);
    EXPECT_EQ(ports.webPort, c.web);
    EXPECT_EQ(ports.apiPort, c.api);
  }
}

TEST(Banner, LinesAndCentredVendorAddress) {
  auto lines = bannerLines("www.zorvik.example", "tessaform.local", "8088");
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0].text, std::string(36, '='));
  // Between the two signs lie 34 places: 18 characters leave 16 spaces, eight on each side. With
  // "abc" 31 remain, and the odd one goes to the right.
  EXPECT_EQ(lines[2].text, "=        www.zorvik.example        =");
  EXPECT_EQ(lines[2].text.size(), 36u);
  EXPECT_EQ(bannerLines("abc", "h", "1")[2].text, "=               abc                =");
  EXPECT_EQ(lines[9].text, "http://tessaform.local:8088");
  int red = 0;
  for (const auto& l : lines) red += l.red;
  // Together with the next line this shows that no other line is red.
  EXPECT_EQ(red, 4);
  EXPECT_TRUE(lines[11].red && lines[12].red && lines[14].red && lines[15].red);
}

TEST(HostsFile, AnyLineHoldingBothTextsCounts) {
  std::string path = ::testing::TempDir() + "/tessaform-hosts";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. The entry sits in a comment line and still counts.
  std::ofstream(path) << "127.0.0.1 localhost\n# 127.0.0.1 tessaform.local\n";
  EXPECT_TRUE(checkHostEntryExists(path, "127.0.0.1", "tessaform.local"));
  EXPECT_TRUE(checkHostEntryExists(path, "127.0.0.1", "tessaform"));
  EXPECT_FALSE(checkHostEntryExists(path, "127.0.0.1", "zorvik.local"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(checkHostEntryExists(path + ".missing", "127.0.0.1", "x"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to open hosts file: "),
            std::string::npos);
}

// Names the front-end's build writes carry their content's hash: the web
// port lets browsers keep those for good.
TEST(StaticFiles, HashedNamesAsTheBuildWritesThem) {
  struct Case {
    const char* name;
    bool hashed;
  } cases[] = {
      {"index-3fA9kQ2x.js", true},       {"client-CMRK1q-d.css", true},  // "-" inside the hash
      {"el-input-Cz--kClu.css", true},                                   // "-" at the hash's start
      {"PickupView-BQPTP0cN.css", true}, {"_plugin-vue_export-helper-DlAUqK2U.js", true},
      {"index-3fA9_kQ2.js", true},       {"index.html", false},
      {"buildInfo.txt", false},          {"printticket.exe", false},
      {"x-features.js", false},       // a word, not a hash
      {"index-3fA9kQ2x", false},      // no extension
      {"index-3fA9kQ2x9.js", false},  // nine characters: no dash before the last eight
      {"index-3fA9%kQ2.js", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHashedName(c.name), c.hashed) << c.name;
}

// The firewall rules a station needs, named so that each is added once, and
// what the operator is told: the rule added, or the command that adds it.
TEST(Firewall, RulesByNameAndWhatTheOperatorIsTold) {
  auto rules = platform::stationFirewallRules({8809, 8810});
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].name, "Tessaform API (TCP 8809)");
  EXPECT_EQ(rules[1].name, "Tessaform station (TCP 8810)");
  EXPECT_EQ(rules[2].name, "Tessaform ping (ICMPv4 echo)");
  EXPECT_EQ(platform::firewallCommand(rules[0]),
            "netsh advfirewall firewall add rule name=\"Tessaform API (TCP 8809)\" dir=in "
            "action=allow protocol=TCP localport=8809");
  EXPECT_EQ(platform::firewallCommand(rules[2]),
            "netsh advfirewall firewall add rule name=\"Tessaform ping (ICMPv4 echo)\" dir=in "
            "action=allow protocol=icmpv4:8,any");

  using platform::FirewallOutcome;
  auto lines = firewallLines({{rules[0], FirewallOutcome::kAdded, ""},
                              {rules[1], FirewallOutcome::kPresent, ""},
                              {rules[2], FirewallOutcome::kNeedsAdministrator, ""}});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Firewall: added the inbound rule \"Tessaform API (TCP 8809)\", so that the event's "
            "other stations reach this one.");
  EXPECT_EQ(lines[1],
            "Firewall: the inbound rule \"Tessaform ping (ICMPv4 echo)\" is missing, and only an "
            "administrator can add it: start tessaform.exe as administrator once, or run as "
            "administrator: " +
                platform::firewallCommand(rules[2]));
  auto failed = firewallLines({{rules[0], FirewallOutcome::kFailed, "Not implemented"}});
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("could not be checked or added (Not implemented)"), std::string::npos);
  EXPECT_NE(failed[0].find(platform::firewallCommand(rules[0])), std::string::npos);
  EXPECT_TRUE(firewallLines({{rules[0], FirewallOutcome::kNotManaged, ""}}).empty());
}

}  // namespace
}  // namespace tf
