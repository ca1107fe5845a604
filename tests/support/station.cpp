#include "support/station.h"

#include "http/outbound.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tf::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    auto candidate = fs::temp_directory_path() / ("tessaform-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::set<std::string> filesIn(const fs::path& folder, const std::string& extension) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == extension) names.insert(it->path().filename().string());
  return names;
}

int freeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Free on every address, as the station's API binds it: a port that a
  // closed connection from another loopback address (127.0.0.2) still holds
  // is free on 127.0.0.1 alone. Nothing listens here, so nothing is exposed.
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

nlohmann::json Answer::json() const {
  return nlohmann::json::parse(body, nullptr, false, false);
}

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Station::Station(StationOptions options) {
  const fs::path source = TESSAFORM_STATION_DIR;
  fs::copy(source / "dist", folder() / "dist", fs::copy_options::recursive);
  std::error_code ec;
  fs::create_hard_link(source / "tessaform", folder() / "tessaform", ec);
  if (ec) fs::copy_file(source / "tessaform", folder() / "tessaform");
  if (!options.config.empty()) std::ofstream(folder() / "tessaform.conf") << options.config;

  std::vector<std::string> args = options.args;
  if (args.empty()) {
    webPort_ = freeTcpPort();
    apiPort_ = freeTcpPort();
    args = {std::to_string(webPort_), std::to_string(apiPort_)};
  } else if (args.size() >= 2) {
    webPort_ = std::atoi(args[0].c_str());
    apiPort_ = std::atoi(args[1].c_str());
  } else {
    apiPort_ = 8809;
  }

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (entry.rfind("ENVIRONMENT=", 0) == 0 || entry.rfind("TESSAFORM_", 0) == 0) continue;
    env.push_back(entry);
  }
  if (options.development) env.push_back("ENVIRONMENT=development");
  for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);

  std::string program = (folder() / "tessaform").string();
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string out = (folder() / "stdout.txt").string();
  std::string err = (folder() / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start tessaform");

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
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

bool Station::running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

int Station::waitExit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    int status;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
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

Answer Station::call(const Call& call) const {
  httplib::Client client("127.0.0.1", apiPort_);
  client.set_read_timeout(60, 0);
  client.set_url_encode(false);
  // An address that names no interface is bound as the source address.
  if (!call.from.empty()) client.set_interface(call.from);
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
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  answer.headers = result->headers;
  return answer;
}

std::string Station::output() const {
  return readFile(folder() / "stdout.txt");
}
std::string Station::errorOutput() const {
  return readFile(folder() / "stderr.txt");
}

std::string encode(const std::string& value) {
  return http::percentEncode(value);
}

}  // namespace tf::test
