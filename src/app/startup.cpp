#include "app/startup.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/frontend_server.h"
#include "app/polling.h"
#include "app/routes.h"
#include "app/station.h"
#include "db/backup_keeper.h"
#include "desk/last_event.h"
#include "device/tcp_probe.h"
#include "http/connection_server.h"
#include "http/request_log.h"
#include "http/router.h"
#include "http/tls_psk.h"
#include "model/host_copy.h"
#include "model/model.h"
#include "platform/process.h"
#include "platform/station_process.h"
#include "util/console.h"
#include "util/files.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf {

namespace {

// Its length sets the width to which centred pads a line.
constexpr std::string_view kRule = "====================================";

// Both bounds are included: 100 and 65535 pass, 99 does not. Text that parses to no integer fails
// before the range is looked at.
bool validPort(const std::string& text) {
  auto port = parseInt64(text);
  return port && *port >= 100 && *port <= 65535;
}

// Both probes run and the later one decides: 80 busy and 8808 free gives 8808, 8808 busy gives
// 8088 whatever the first found, and neither busy leaves the port as it was.
void probePorts(Ports& ports) {
  if (device::AcceptsTcpOnLocalhost("80")) {
    console::line("Port 80 is already in use");
    ports.webPort = "8808";
  } else {
    console::line("Port 80 is available");
  }
  if (device::AcceptsTcpOnLocalhost("8808")) {
    console::line("Port 8808 is already in use");
    ports.webPort = "8088";
  } else {
    console::line("Port 8808 is available");
  }
}

// Width is counted in bytes. An odd remainder puts the extra space on the right: 19 spare columns
// become 9 on the left and 10 on the right.
std::string centred(const std::string& text) {
  const size_t inner = kRule.size() - 2;
  // Text too long to pad is only framed; without this return the unsigned subtraction below would
  // wrap to a huge count.
  if (text.size() >= inner) return "=" + text + "=";
  size_t left = (inner - text.size()) / 2;
  // Built by appending: GCC 12 at -O3 wrongly sees overlapping copies in
  // the chain of "+" over temporaries.
  std::string line = "=";
  line.append(left, ' ').append(text).append(inner - text.size() - left, ' ').append("=");
  return line;
}

// Adds the hosts entry and flushes the resolver cache when the entry is
// missing, then opens the browser. False when the process must end.
bool prepareBrowser(const StationConfig& station, const std::string& url) {
  std::string hostsFile = station.hostsFile.empty() ? platform::hostsFilePath() : station.hostsFile;
  // A hosts file that cannot be read also counts as having no entry, so the append is tried and
  // its error ends the start-up.
  if (!checkHostEntryExists(hostsFile, "127.0.0.1", station.frontendHost)) {
    if (auto added = platform::appendHostsEntry(hostsFile, "127.0.0.1", station.frontendHost);
        !added) {
      console::line("Failed to add entry to hosts file: " + added.error().message);
      return false;
    }
    if (auto flushed = platform::flushDnsCache(); !flushed) {
      console::line("Failed to flush DNS cache: " + flushed.error().message);
      return false;
    }
  }
  (void)platform::openBrowser(url);
  return true;
}

// Used for both servers; limits other than the request read time keep their defaults.
http::ConnectionLimits connectionLimits(const StationConfig& station) {
  http::ConnectionLimits limits;
  limits.requestRead = station.requestReadTimeout;
  return limits;
}

// A server on its own thread, stopped and joined on the way out.
struct ServerRunner {
  explicit ServerRunner(const http::ConnectionLimits& limits) : server(limits) {}
  http::ConnectionServer server;
  std::thread thread;
  std::atomic<bool> ended{false};

  // Serves once bound.
  void start() {
    thread = std::thread([this] {
      server.listen_after_bind();
      ended = true;
    });
  }
  ~ServerRunner() {
    if (!thread.joinable()) return;
    // A stop before the thread began to serve is not seen by the server (a
    // start that fails at once gets here that early), so it is repeated
    // until the server has ended.
    while (!ended) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.join();
  }
};

// The TCP ports on which the event's other stations call this one: the API
// port, and the port of paired stations' TLS traffic.
std::vector<int> stationTcpPorts(const StationConfig& station) {
  return {station.apiPort, station.stationTlsPort};
}

// The key a paired station's handshake names, when it is the open event
// file's. Read without the request lock.
std::optional<std::string> eventSecretFor(std::string_view identity) {
  auto pairing = M.Pairing.current();
  if (!pairing) return std::nullopt;
  http::PresharedKey key = http::presharedKeyFor(pairing->Key);
  if (key.identity != identity) return std::nullopt;
  return std::move(key.secret);
}

void configureApiServer(httplib::Server& server) {
  // Small keep-alive answers must leave at once, and connections stay open
  // for as many requests as the client sends (the server closes idle ones
  // when its workers run short). Body limits are the router's. The port is
  // this station's alone.
  server.set_socket_options(
      [](socket_t sock) { platform::ownListeningSocket(static_cast<std::intptr_t>(sock)); });
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1u << 30);
}

// A pointer the stop handler reads, cleared before what it points to goes.
template <class T>
struct ClearedOnExit {
  std::atomic<T*>& held;
  ~ClearedOnExit() { held = nullptr; }
};

}  // namespace

// An empty result means success, also when fewer than two arguments leave the defaults in place.
// The web port is stored before the API port is checked, so after a failure ports may be half
// changed.
std::optional<std::string> readPortArguments(const std::vector<std::string>& args, Ports& ports) {
  if (args.size() < 2) return std::nullopt;
  if (!validPort(args[0])) return "web port set wrong";
  ports.webPort = args[0];
  if (!validPort(args[1])) return "api port set wrong";
  ports.apiPort = args[1];
  return std::nullopt;
}

// webPort must be the port left by probePorts, since the address printed here is the one the user
// is told to open.
std::vector<BannerLine> bannerLines(const std::string& vendorUrl, const std::string& frontendHost,
                                    const std::string& webPort) {
  const std::string rule(kRule);
  return {
      {rule},
      {"=   Zorvik Tessaform V3 started!   ="},
      {centred(vendorUrl)},
      {rule},
      {rule},
      {"Open the following website in browser."},
      {"If the browser is accidentally closed, it can be reopened."},
      {"It is advised to add this URL to the bookmarks/favorites for easy access next time."},
      {"浏览器中打开以下网址。如果意外关闭，可重新打开。建议将此网址加入收藏夹，便于下次打开。"},
      {"http://" + frontendHost + ":" + webPort},
      {rule},
      {"Please run as an administrator when opening for the first time.", true},
      {"首次打开请使用管理员身份运行!!!", true},
      {rule},
      {"DO NOT CLOSE this window during the using the software!!!", true},
      {"使用软件过程中**请勿关闭**此窗口!!!", true},
      {rule},
      {""},
      {""},
      {""},
  };
}

std::vector<std::string> firewallLines(const std::vector<platform::FirewallResult>& results) {
  using platform::FirewallOutcome;
  std::vector<std::string> lines;
  for (const auto& result : results) {
    const std::string rule = "the inbound rule \"" + result.rule.name + "\"";
    const std::string command = platform::firewallCommand(result.rule);
    switch (result.outcome) {
      case FirewallOutcome::kAdded:
        lines.push_back("Firewall: added " + rule +
                        ", so that the event's other stations reach "
                        "this one.");
        break;
      case FirewallOutcome::kNeedsAdministrator:
        lines.push_back("Firewall: " + rule +
                        " is missing, and only an administrator can add it: start tessaform.exe "
                        "as administrator once, or run as administrator: " +
                        command);
        break;
      case FirewallOutcome::kFailed:
        lines.push_back("Firewall: " + rule + " could not be checked or added (" + result.message +
                        "); to add it, run as administrator: " + command);
        break;
      case FirewallOutcome::kPresent:
      case FirewallOutcome::kNotManaged:
        break;
    }
  }
  return lines;
}

bool checkHostEntryExists(const std::string& hostsFile, const std::string& ip,
                          const std::string& hostName) {
  std::ifstream in(pathOf(hostsFile), std::ios::binary);
  if (!in) {
    console::line("Failed to open hosts file: open " + hostsFile + ": " + std::strerror(errno));
    return false;
  }
  constexpr size_t kMaxLine = 64 * 1024;
  std::string line;
  while (std::getline(in, line)) {
    // A line over 64 KiB ends the search as not found, without looking at the lines after it.
    if (line.size() > kMaxLine) return false;
    // The texts may stand anywhere in the line, so the spacing between address and name does not
    // matter.
    if (line.find(ip) != std::string::npos && line.find(hostName) != std::string::npos) return true;
  }
  return false;
}

int runStation(const std::vector<std::string>& args) {
  platform::releaseLargeBlocksWhenFreed();
  Ports ports;
  if (auto wrong = readPortArguments(args, ports)) {
    std::cerr << *wrong << std::endl;
    return 1;
  }
  auto config = loadStationConfig(kStationConfigFile, processEnv);
  if (!config) {
    std::cerr << config.error().message << std::endl;
    return 1;
  }
  config->apiPort = std::stoi(ports.apiPort);
  Station station(std::move(*config));
  // Asked to stop, the station closes its event file as a close does: the
  // last copy of it is taken. The request log's last lines are written too,
  // those of answers that left just before (an answer leaves before its log
  // line is made) waited for a moment.
  std::atomic<http::RequestLog*> openLog = nullptr;
  std::atomic<http::Router*> servingRouter = nullptr;
  platform::onStopRequest([&station, &openLog, &servingRouter] {
    std::lock_guard lock(station.MU);
    M.Pairing.set(nullptr);
    M.DB.reset();
    M.Backups->stop();
    if (auto* router = servingRouter.load()) router->waitForLogLines(std::chrono::seconds(1));
    if (auto* log = openLog.load()) log->flush();
  });

  // The API port first: a second station on this PC stops here, before it
  // touches anything.
  http::ConnectionServer api(connectionLimits(station.config));
  configureApiServer(api);
  if (!api.bindPort("0.0.0.0", std::stoi(ports.apiPort))) {
    std::cerr << "The API port " << ports.apiPort
              << " is in use: another Tessaform station, or another program, runs on this PC. "
                 "Close it, or start this station on other ports: tessaform WEB_PORT API_PORT"
              << std::endl;
    return 2;
  }

  // The port of the paired stations: TLS with the open event file's key.
  ServerRunner paired(connectionLimits(station.config));
  configureApiServer(paired.server);
  if (!paired.server.bindPort("0.0.0.0", station.config.stationTlsPort)) {
    std::cerr << "The station TLS port " << station.config.stationTlsPort
              << " is in use: another Tessaform station, or another program, runs on this PC. "
                 "Close it, or give this station another station_tls_port in "
              << kStationConfigFile << std::endl;
    return 2;
  }
  auto tls = http::TlsServerContext::make(eventSecretFor);
  if (!tls) {
    std::cerr << "The station TLS port cannot be served: " << tls.error().message << std::endl;
    return 1;
  }
  paired.server.serveTls(*tls);

  // What a crash left half-written: spooled uploads, files being replaced,
  // unfinished backup copies (also under the old ".zdb.part" name), lists
  // being received from a host.
  removeLeftovers(".", {".upload-", ".tessaform-", ".snapshot-", kStagingPrefix});
  removeLeftovers(pathOf(station.config.backupFolder), {db::kUnfinishedCopyPrefix},
                  {".zdb.part", ".zdb.part-journal"});

  ServerRunner frontend(connectionLimits(station.config));
  setUpFrontendServer(frontend.server, "./dist", ports.apiPort);
  probePorts(ports);
  for (const auto& line :
       bannerLines(station.config.vendorUrl, station.config.frontendHost, ports.webPort)) {
    if (line.red)
      platform::printBoldRedLine(line.text);
    else
      console::line(line.text);
  }
  // A port that cannot be bound leaves the front-end unserved, silently.
  if (frontend.server.bindPort("127.0.0.1", std::stoi(ports.webPort))) frontend.start();

  M.clock = station.clock;
  M.Backups->setPolicy({station.config.backupFolder, station.config.backupInterval,
                        station.config.backupKeep, station.clock});
  if (station.config.reopenLastEvent) {
    std::lock_guard lock(station.MU);
    if (auto said = desk::LastEvent().reopen(M, stationFolder(station.config)))
      console::line(*said);
  }
  PollingTask polling(station.MU, station.config.tickStatsFile);

  std::error_code ec;
  std::filesystem::create_directories("logs", ec);
  if (ec) {
    console::line("Failed to create logs directory: " + ec.message());
    return 1;
  }
  auto requestLog = http::RequestLog::open("logs/output.log");
  if (!requestLog) {
    console::line("Failed to create log file: " + requestLog.error().message);
    return 1;
  }
  openLog = &*requestLog;
  ClearedOnExit<http::RequestLog> forgetLog{openLog};

  // One platform client for the requests and one for the background
  // retries, for the station's whole run.
  auto platform = std::make_shared<const rovaly::PlatformClient>(
      station.config.rovalyBaseUrl, station.config.rovalyNotifyUrl,
      platformCallOptions(station.config));
  auto retryPlatform = std::make_shared<const rovaly::PlatformClient>(
      station.config.rovalyBaseUrl, station.config.rovalyNotifyUrl,
      platformCallOptions(station.config));
  auto desk =
      std::make_shared<desk::Desk>(station.MU, M, station.config, *platform, *retryPlatform);
  http::Router router(station.MU);
  router.setAccess(
      {.openToLan = station.config.openApiToLan,
       .frontendOrigins = http::frontendOriginsFor(station.config.frontendHost, ports.webPort),
       .hostNames = {station.config.frontendHost},
       // Without an event file there is no key, and nobody is paired.
       .pairingRequired = [] {
         auto pairing = M.Pairing.current();
         return !pairing || pairing->Required;
       }});
  httpRouter(router, station.config, platform, desk);
  desk->services().start();
  auto logRequest = [&](const httplib::Request& req, const httplib::Response& res, double elapsed) {
    requestLog->write(req, res, elapsed);
  };
  router.install(api, logRequest);
  router.install(paired.server, logRequest, http::Channel::kPaired);
  servingRouter = &router;
  ClearedOnExit<http::Router> forgetRouter{servingRouter};
  paired.start();

  if (processEnv("ENVIRONMENT").value_or("") != "development") {
    // What only an administrator may change is done at the first start as
    // one: the firewall's inbound rules, then the hosts entry.
    for (const auto& line : firewallLines(platform::ensureFirewallRules(
             platform::stationFirewallRules(stationTcpPorts(station.config)))))
      console::line(line);
    std::string url = "http://" + station.config.frontendHost + ":" + ports.webPort;
    if (!prepareBrowser(station.config, url)) {
      console::line(
          "Run the station as administrator once, so that it can add the front-end's "
          "name to the hosts file, or set frontend_host = localhost in " +
          std::string(kStationConfigFile) + ".");
      return 1;
    }
  }

  // Serves until the process is ended.
  api.listen_after_bind();
  return 0;
}

}  // namespace tf
