#include "desk/station_config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace tf {
namespace {

class StationConfigTest : public ::testing::Test {
 protected:
  // One file per process: test cases run as parallel processes.
  std::string path =
      ::testing::TempDir() + "/tessaform-config-test-" + std::to_string(::getpid()) + ".conf";
  std::map<std::string, std::string> env;
  // Reads env at the time of the call, so entries added later in a test count at the next load; an
  // absent name is nullopt, not empty text.
  EnvLookup lookup = [this](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // load, and replaces what was there.
  void write(const std::string& text) { std::ofstream(path) << text; }
  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(StationConfigTest, MissingFileGivesWorkingDefaults) {
  auto config = loadStationConfig(path + ".missing", lookup);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->hostApiPort, 8809);
  EXPECT_EQ(config->frontendHost, "localhost");
  EXPECT_FALSE(config->printerProgram.empty());
  EXPECT_GT(config->requestTimeout.count(), 0);
  EXPECT_FALSE(config->fixedTime);
  EXPECT_TRUE(config->reopenLastEvent);
  EXPECT_FALSE(config->openApiToLan);
}

TEST_F(StationConfigTest, SwitchesTakeTheirWordsOnly) {
  for (const auto& [text, on] : std::map<std::string, bool>{{"false", false},
                                                            {"off", false},
                                                            {"0", false},
                                                            {"true", true},
                                                            {"on", true},
                                                            {"1", true}}) {
    write("reopen_last_event = " + text + "\nopen_api_to_lan = " + text + "\n");
    auto config = loadStationConfig(path, lookup);
    ASSERT_TRUE(config) << text;
    EXPECT_EQ(config->reopenLastEvent, on) << text;
    EXPECT_EQ(config->openApiToLan, on) << text;
  }
  write("reopen_last_event = yes\n");
  EXPECT_NE(loadStationConfig(path, lookup).error().message.find("reopen_last_event"),
            std::string::npos);
}

TEST_F(StationConfigTest, FileValuesAndEnvironmentOverrides) {
  write("# comment\n  host_api_port = 8819 \nrovaly_base_url=https://rovaly.test:8443\n\n");
  // The file says 8819 for the same setting, so 9000 below shows that the environment wins.
  env["TESSAFORM_HOST_API_PORT"] = "9000";
  env["TESSAFORM_REQUEST_TIMEOUT_MS"] = "250";
  auto config = loadStationConfig(path, lookup);
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->hostApiPort, 9000);
  EXPECT_EQ(config->rovalyBaseUrl, "https://rovaly.test:8443");
  EXPECT_EQ(config->requestTimeout.count(), 250);
  EXPECT_FALSE(config->fixedTime);

  write("fixed_time = 2025-03-01 09:30:00.5+08:00\n");
  config = loadStationConfig(path, lookup);
  ASSERT_TRUE(config) << config.error().message;
  // 09:30 at +08:00 is 01:30 UTC; the half second becomes 500000000 nanoseconds and the offset is
  // kept in seconds.
  EXPECT_EQ(config->fixedTime, (Time{1740792600, 500000000, 8 * 3600}));
  env["TESSAFORM_FIXED_TIME"] = "2025-03-01T01:30:00Z";
  config = loadStationConfig(path, lookup);
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->fixedTime, (Time{1740792600, 0, 0}));
}

TEST_F(StationConfigTest, MistakesAreNamed) {
  write("host_api_port = 70000\n");
  EXPECT_NE(loadStationConfig(path, lookup).error().message.find(":1: host_api_port"),
            std::string::npos);
  write("printer = x\n");
  EXPECT_NE(loadStationConfig(path, lookup).error().message.find("unknown key \"printer\""),
            std::string::npos);
  write("fixed_time = soon\n");
  EXPECT_NE(loadStationConfig(path, lookup).error().message.find(":1: fixed_time: not a time"),
            std::string::npos);
  write("just text\n");
  EXPECT_FALSE(loadStationConfig(path, lookup));
  write("");
  // With an empty file the mistake can only come from the environment, so the error names the
  // variable.
  env["TESSAFORM_CONNECT_TIMEOUT_MS"] = "soon";
  EXPECT_NE(loadStationConfig(path, lookup).error().message.find("TESSAFORM_CONNECT_TIMEOUT_MS"),
            std::string::npos);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(StationConfigTest, AFileSavedByNotepadWithAByteOrderMarkIsRead) {
  write("\xEF\xBB\xBFhost_api_port = 8819\r\nstation_name = 北门\r\n");
  auto config = loadStationConfig(path, lookup);
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->hostApiPort, 8819);
  EXPECT_EQ(config->stationName, "北门");
}

// The environment is read as the system keeps it: on Windows as UTF-16, so a
// folder name in Chinese survives.
TEST(ProcessEnvironment, KeepsNonAsciiText) {
  const std::string name = "TESSAFORM_TEST_ENV_TEXT";
  const std::string value = "C:\\赛事\\ca.pem";
#ifdef _WIN32
  ASSERT_EQ(_wputenv_s(L"TESSAFORM_TEST_ENV_TEXT", L"C:\\\u8d5b\u4e8b\\ca.pem"), 0);
#else
  ASSERT_EQ(setenv(name.c_str(), value.c_str(), 1), 0);
#endif
  EXPECT_EQ(processEnv(name), value);
  EXPECT_FALSE(processEnv("TESSAFORM_TEST_ENV_UNSET"));
}

}  // namespace
}  // namespace tf
