// End-to-end test support: a real tessaform process started in a temporary
// station folder (the program, dist/ and tessaform.conf) on free ports, and
// small helpers to call its API over HTTP.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"

namespace tf::test {

// A folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names of the files in `folder` whose names end in `extension` (".zdb").
std::set<std::string> filesIn(const std::filesystem::path& folder, const std::string& extension);

// A TCP port that nothing uses right now on any local address, and that no
// other test process of this machine was given since (until it is released
// or its claim is old): between the moment a port is found free and the
// moment a station binds it, another test could be given it too, and on
// Windows two listeners may share a port, so requests would reach the
// other test's station.
int freeTcpPort();
// Gives a port of freeTcpPort back to the other test processes.
void releaseTcpPort(int port);

struct StationOptions {
  // Extra environment variables of the process.
  std::vector<std::pair<std::string, std::string>> env;
  // ENVIRONMENT=development skips the hosts file and the browser.
  bool development = true;
  // Arguments; empty: a free web port and a free API port.
  std::vector<std::string> args;
  // Written to tessaform.conf when not empty.
  std::string config;
  // Whether to wait until the API answers.
  bool waitReady = true;
  // The working folder the program is started in; empty: its own folder.
  std::string startIn;
  // Called with the station folder before the program starts.
  std::function<void(const std::filesystem::path&)> prepare;
};

struct Answer {
  int status = 0;       // 0 when the request failed
  std::string failure;  // then why, as the client tells it
  std::string body;
  httplib::Headers headers;
  nlohmann::json json() const;  // the body parsed; null when it is no JSON
  std::string outcome() const;  // its "Outcome"; empty when it has none
};

// One request with everything a test may set.
struct Call {
  std::string method = "GET";
  std::string pathAndQuery;
  std::string body;
  std::string contentType = "application/json";
  httplib::Headers headers;
  // The client's own address; another loopback address (127.0.0.2) stands
  // for a host on the LAN. Empty: the system's choice (127.0.0.1).
  std::string from;
};

// The loopback address that tests use as another host of the LAN.
inline constexpr const char* kLanHost = "127.0.0.2";

// What a route that needs the event file answers while none is open.
inline constexpr const char* kNoEventFileAnswer =
    R"({"Err":"database not connected, open or create event file first","Outcome":"noEventFile",)"
    R"("Result":false})";

class Station {
 public:
  explicit Station(StationOptions options = {});
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  int apiPort() const { return apiPort_; }
  // The port where the station answers paired stations (TLS); 0 when the
  // test's configuration names it.
  int tlsPort() const { return tlsPort_; }
  // The process id while it runs, -1 after it ended.
  long pid() const;
  int webPort() const { return webPort_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  Answer get(const std::string& pathAndQuery) const;
  Answer send(const std::string& method, const std::string& pathAndQuery,
              const std::string& body = {},
              const std::string& contentType = "application/json") const;
  Answer call(const Call& call) const;
  // A JSON request from another host of the LAN (`from`).
  Answer fromLan(const std::string& method, const std::string& pathAndQuery,
                 const std::string& body = {}, const std::string& from = kLanHost) const;

  // What the process printed so far, its lines ended by "\n" on every system.
  std::string output() const;
  std::string errorOutput() const;
  // Waits for the process to end by itself; its exit status, or -1 when it
  // still runs.
  int waitExit(std::chrono::milliseconds limit);
  bool running();

 private:
  TempDir dir_;
  int apiPort_ = 0;
  int webPort_ = 0;
  bool ownPorts_ = false;  // taken from freeTcpPort, released at the end
  int tlsPort_ = 0;
  bool ownTlsPort_ = false;
  std::unique_ptr<platform::ChildProcess> process_;
};

// UUID and bib of every pick-up record of the station's open event file.
std::set<std::pair<std::string, std::string>> pickUps(const Station& station);

// Makes the client's connections come from `address`, another loopback
// address (kLanHost): bound before they connect, on every system (the
// client's own interface setting binds nothing on Windows).
void sendFrom(httplib::Client& client, const std::string& address);

// A file's bytes as they are; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Percent-encodes a query value.
std::string encode(const std::string& value);

}  // namespace tf::test
