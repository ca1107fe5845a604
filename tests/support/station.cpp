#include "support/station.h"

#include <asio/ip/tcp.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "http/outbound.h"
#include "util/utf8_path.h"

namespace tf::test {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kProgram = "tessaform.exe";
#else
constexpr const char* kProgram = "tessaform";
#endif

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    auto candidate = fs::temp_directory_path() / ("tessaform-test-" + std::to_string(random()));
    // create_directory() returns false when the folder already exists, and another number is
    // tried; that keeps test processes running side by side apart. Other failures throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  // With an error code remove_all() does not throw on a file-system error, which would end the
  // program in a destructor; what cannot be removed stays behind.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::set<std::string> filesIn(const fs::path& folder, const std::string& extension) {
  std::set<std::string> names;
  std::error_code ec;
  // A missing or unreadable folder sets `ec` and gives an empty set; an error midway ends the loop
  // with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == extension) names.insert(it->path().filename().string());
  return names;
}

namespace {

// Claims of ports, one folder each, shared by the test processes of this
// machine; a claim older than a test run may be left by a process that was
// killed, and is taken over.
fs::path portClaim(int port) {
  return fs::temp_directory_path() / "tessaform-test-ports" / std::to_string(port);
}

bool claimPort(int port) {
  const fs::path claim = portClaim(port);
  std::error_code ec;
  fs::create_directories(claim.parent_path(), ec);
  if (fs::create_directory(claim, ec)) return true;
  auto made = fs::last_write_time(claim, ec);
  if (ec || fs::file_time_type::clock::now() - made < std::chrono::hours(1)) return false;
  fs::remove(claim, ec);
  return fs::create_directory(claim, ec);
}

}  // namespace

int freeTcpPort() {
  // Ports below the range the system hands out for port 0 and for outgoing
  // connections (from 32768 on Linux, 49152 on Windows): a peer of a test
  // that listens on a port of the system's choosing can never take a port
  // given here before the station binds it.
  constexpr int kFirst = 20000;
  constexpr int kLast = 32000;
  thread_local std::mt19937 pick{std::random_device{}()};
  for (;;) {
    const int port = std::uniform_int_distribution<int>(kFirst, kLast)(pick);
    if (!claimPort(port)) continue;
    asio::io_context io;
    asio::ip::tcp::socket socket(io, asio::ip::tcp::v4());
    // Free on every address, as the station's API binds it: a port that a
    // closed connection from another loopback address (127.0.0.2) still
    // holds is free on 127.0.0.1 alone. Nothing listens here, so nothing is
    // exposed.
    asio::error_code ec;
    socket.bind({asio::ip::address_v4::any(), static_cast<unsigned short>(port)}, ec);
    if (!ec) return port;
    releaseTcpPort(port);
  }
}

void releaseTcpPort(int port) {
  std::error_code ec;
  fs::remove(portClaim(port), ec);
}

nlohmann::json Answer::json() const {
  auto parsed = nlohmann::json::parse(body, nullptr, false, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

std::string Answer::outcome() const {
  auto parsed = json();
  return parsed.is_object() ? parsed.value("Outcome", "") : "";
}

// A file that cannot be opened gives the empty text, so output may be asked for before there is
// any.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// The process's output with its lines ended by "\n": a Windows console
// program's standard streams are in text mode and end them by "\r\n".
std::string outputLines(const fs::path& path) {
  std::string text = readFile(path);
  std::string lines;
  lines.reserve(text.size());
  // Drops a "\r" only directly before "\n": "a\r\nb\r" becomes "a\nb\r".
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') lines.push_back(text[i]);
  return lines;
}

}  // namespace

Station::Station(StationOptions options) {
  const fs::path source = TESSAFORM_STATION_DIR;
  fs::copy(source / "dist", folder() / "dist", fs::copy_options::recursive);
  std::error_code ec;
  fs::create_hard_link(source / kProgram, folder() / kProgram, ec);
  if (ec) fs::copy_file(source / kProgram, folder() / kProgram);
  if (fs::exists(source / "tzdata"))
    fs::copy(source / "tzdata", folder() / "tzdata", fs::copy_options::recursive);
  if (!options.config.empty()) std::ofstream(folder() / "tessaform.conf") << options.config;
  if (options.prepare) options.prepare(folder());

  std::vector<std::string> args = options.args;
  if (args.empty()) {
    webPort_ = freeTcpPort();
    apiPort_ = freeTcpPort();
    ownPorts_ = true;
    args = {std::to_string(webPort_), std::to_string(apiPort_)};
  } else if (args.size() >= 2) {
    webPort_ = std::atoi(args[0].c_str());
    apiPort_ = std::atoi(args[1].c_str());
  } else {
    apiPort_ = 8809;
  }

  std::vector<std::string> env;
  for (auto& entry : platform::environmentEntries()) {
    if (entry.rfind("ENVIRONMENT=", 0) == 0 || entry.rfind("TESSAFORM_", 0) == 0) continue;
    env.push_back(entry);
  }
  if (options.development) env.push_back("ENVIRONMENT=development");
  for (const auto& [name, value] : options.env) {
    env.push_back(name + "=" + value);
    if (name == "TESSAFORM_STATION_TLS_PORT") tlsPort_ = std::atoi(value.c_str());
  }
  // Every station gets a TLS port of its own, unless the test names one.
  if (!tlsPort_ && options.config.find("station_tls_port") == std::string::npos) {
    tlsPort_ = freeTcpPort();
    ownTlsPort_ = true;
    env.push_back("TESSAFORM_STATION_TLS_PORT=" + std::to_string(tlsPort_));
  }

  auto child = platform::ChildProcess::start(
      textOf(folder() / kProgram), args,
      {.folder = options.startIn.empty() ? textOf(folder()) : options.startIn,
       .environment = env,
       .outputFile = textOf(folder() / "stdout.txt"),
       .errorFile = textOf(folder() / "stderr.txt")});
  // What the program (or, under Wine, its loader) wrote before it failed
  // to start says why.
  if (!child) throw std::runtime_error(child.error().message + "; its errors: " + errorOutput());
  process_ = std::move(*child);

  if (!options.waitReady) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (get("/api?addNum=0").status == 200) return;
    if (!running()) throw std::runtime_error("tessaform ended: " + errorOutput() + output());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("tessaform did not answer in time");
}

Station::~Station() {
  process_.reset();
  if (ownPorts_) {
    releaseTcpPort(webPort_);
    releaseTcpPort(apiPort_);
  }
  if (ownTlsPort_) releaseTcpPort(tlsPort_);
}

long Station::pid() const {
  return process_ && process_->running() ? process_->id() : -1;
}

bool Station::running() {
  return process_ && process_->running();
}

int Station::waitExit(std::chrono::milliseconds limit) {
  return process_ ? process_->waitExit(limit) : -1;
}

Answer Station::get(const std::string& pathAndQuery) const {
  return send("GET", pathAndQuery);
}

Answer Station::send(const std::string& method, const std::string& pathAndQuery,
                     const std::string& body, const std::string& contentType) const {
  return call({.method = method,
               .pathAndQuery = pathAndQuery,
               .body = body,
               .contentType = contentType,
               .headers = {},
               .from = {}});
}

Answer Station::fromLan(const std::string& method, const std::string& pathAndQuery,
                        const std::string& body, const std::string& from) const {
  return call({.method = method,
               .pathAndQuery = pathAndQuery,
               .body = body,
               .contentType = "application/json",
               .headers = {},
               .from = from});
}

Answer Station::call(const Call& call) const {
  httplib::Client client("127.0.0.1", apiPort_);
  // A loaded machine (Wine above all) may take seconds to take a large
  // body in; the station's own limits are what the tests check.
  client.set_read_timeout(60, 0);
  client.set_write_timeout(60, 0);
  client.set_url_encode(false);
  if (!call.from.empty()) sendFrom(client, call.from);
  httplib::Request req;
  req.method = call.method;
  req.path = call.pathAndQuery;
  req.headers = call.headers;
  if (!call.body.empty()) {
    req.body = call.body;
    req.set_header("Content-Type", call.contentType);
  }
  auto result = client.send(req);
  Answer answer;
  if (!result) {
    answer.failure = httplib::to_string(result.error());
    return answer;
  }
  answer.status = result->status;
  answer.body = result->body;
  answer.headers = result->headers;
  return answer;
}

std::string Station::output() const {
  return outputLines(folder() / "stdout.txt");
}
std::string Station::errorOutput() const {
  return outputLines(folder() / "stderr.txt");
}

std::set<std::pair<std::string, std::string>> pickUps(const Station& station) {
  std::set<std::pair<std::string, std::string>> out;
  const nlohmann::json answer = station.get("/api/distribute/getAll").json();
  for (const auto& r : answer["Data"])
    out.emplace(r["UUID"].get<std::string>(), r["Bib"].get<std::string>());
  return out;
}

void sendFrom(httplib::Client& client, const std::string& address) {
  // The client runs this on each new socket before it connects, so sendFrom() must precede the
  // first request. The address is captured by value because the callback outlives this call.
  client.set_socket_options([address](socket_t sock) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &source.sin_addr);
    // A failed bind leaves the system's source address, which the test's
    // checks of the answer then show.
    ::bind(sock, reinterpret_cast<sockaddr*>(&source), sizeof source);
  });
}

std::string encode(const std::string& value) {
  return http::percentEncode(value);
}

}  // namespace tf::test
