// The station against clients it must not obey: hosts of the LAN outside the
// routes that other stations call, web pages of other sites in the
// operator's browser, oversized and endless heads and bodies, slow and idle
// connections, and request lines made to spoil the request log.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/peers.h"
#include "support/station.h"

namespace tf::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Sends requests to a running station as different kinds of client and checks both the answer and
// what the station did. The helpers fix one side of a request each: fromLan varies the sender's
// address, withHeaders the headers a browser would add. Tests of refusals first create an event
// file with two participants, then count them afterwards, since a 403 alone would not prove that
// nothing was changed. The tests on bodies, slow connections and the log use raw sockets where an
// HTTP client would not send such bytes.
constexpr const char* kLanRefusal =
    R"({"Err":"forbidden: this route answers only on the station's own PC","Result":false})";
// Different rules answer with the same status 403, so the body is what shows which of them refused
// a request.
constexpr const char* kCrossSiteRefusal =
    R"({"Err":"forbidden: requests from other web sites are refused","Result":false})";

// Leaves the sender unset, in contrast to fromLan, so that the given headers decide the outcome.
Answer withHeaders(const Station& station, const std::string& method, const std::string& path,
                   httplib::Headers headers) {
  return station.call({.method = method,
                       .pathAndQuery = path,
                       .body = {},
                       .contentType = "application/json",
                       .headers = std::move(headers),
                       .from = {}});
}

// A missing header gives an empty string, so a comparison with the expected value fails cleanly.
// Missing and empty look the same here; tests that need a header to be absent use count instead.
std::string headerOf(const Answer& answer, const std::string& name) {
  auto found = answer.headers.find(name);
  return found == answer.headers.end() ? std::string() : found->second;
}

// A station with an open event file and two participants.
void prepareEvent(const Station& station) {
  // The event file comes first because the participants are stored in it. The two bibs set the
  // number 2 that later checks compare with.
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Marathon").body, R"({"Result":true})");
  for (const char* bib : {"A001", "A002"}) {
    auto added = station.send("POST", "/api/participant/crud",
                              std::string(R"({"Bib":")") + bib + R"(","Name":"Runner"})");
    ASSERT_EQ(added.json()["Result"], true) << added.body;
  }
}

// The event no longer requires its stations to be paired: plain requests
// from other hosts meet the station routes' rules.
void pairingOff(const Station& station) {
  auto answer = station.send("POST", "/api/pairing/require", R"({"Required":false})");
  ASSERT_EQ(answer.json()["Required"], false) << answer.body;
}

// Goes through station.get and not fromLan: this route is itself among those refused to the LAN.
int participantCount(const Station& station) {
  return station.get("/api/participant/count").json()["TotalCount"].get<int>();
}

TEST(LanClients, ReachOnlyTheRoutesOtherStationsCall) {
  Station station;
  prepareEvent(station);
  pairingOff(station);

  struct Allowed {
    std::string method, path;
    int status;
  };
  for (const auto& c : std::vector<Allowed>{
           {"GET", "/api?addNum=1", 200},
           {"GET", "/api/participant/getAll", 200},
           {"GET", "/api/settings/all", 200},
       }) {
    auto answer = station.fromLan(c.method, c.path);
    EXPECT_EQ(answer.status, c.status) << c.path << " " << answer.body;
    EXPECT_NE(answer.body, kLanRefusal) << c.path;
  }
  EXPECT_EQ(station.fromLan("GET", "/api/participant/getAll").json()["Participants"].size(), 2u);

  struct Refused {
    std::string method, path, body;
  };
  for (const auto& c : std::vector<Refused>{
           {"GET", "/api/participant/deleteAll", ""},
           {"GET", "/api/eventFile/close", ""},
           {"GET", "/api/eventFile/create?Name=Other", ""},
           {"GET", "/api/eventFile/open?DbFilePath=%2Fetc%2Fshadow", ""},
           {"GET", "/api/init_db?DbFilePath=:memory:", ""},
           {"GET", "/api/device/uart/open?Port=%2Fdev%2Fpts%2F0", ""},
           {"GET", "/api/device/tcpClient/init?DeviceIp=127.0.0.1&DevicePort=22", ""},
           {"POST", "/api/device/socket/send", R"({"Cmd":"x"})"},
           {"GET", "/api/participant/readFromFile?fileUrl=%2Fetc%2Fpasswd", ""},
           {"POST", "/api/participant/crud", R"({"Bib":"X9"})"},
           {"DELETE", "/api/participant/crud?Field=bib&Value=a001", ""},
           {"DELETE", "/api/settings/crud?Name=Default+Contest", ""},
           {"GET", "/api/distribute/print?Bib=A001", ""},
           {"GET", "/api/participant/count", ""},
           {"POST", "/api/settings/all", "{}"},
           {"OPTIONS", "/api/participant/deleteAll", ""},
           {"GET", "/nowhere", ""},
       }) {
    auto answer = station.fromLan(c.method, c.path, c.body);
    EXPECT_EQ(answer.status, 403) << c.method << " " << c.path;
    EXPECT_EQ(answer.body, kLanRefusal) << c.method << " " << c.path;
  }

  // Nothing changed: same event file, same participants, no device open.
  EXPECT_EQ(participantCount(station), 2);
  EXPECT_EQ(station.get("/api/eventFile/name").json()["Result"], true);
  EXPECT_EQ(station.get("/api/device/tcpClient/list").body, R"({"Result":{}})");
  EXPECT_EQ(station.get("/api?addNum=0").body, R"({"message":1})");
}

TEST(LanClients, StationConfigurationOpensTheWholeApi) {
  Station station({.env = {},
                   .development = true,
                   .args = {},
                   .config = "open_api_to_lan = true\n",
                   .waitReady = true,
                   .startIn = {},
                   .prepare = {}});
  prepareEvent(station);
  pairingOff(station);
  EXPECT_EQ(station.fromLan("GET", "/api/participant/count").status, 200);
  EXPECT_EQ(station.fromLan("GET", "/api/eventFile/create?Name=Remote").body, R"({"Result":true})");
  // The new event file has a key of its own and requires pairing again.
  EXPECT_EQ(station.fromLan("GET", "/api/participant/count").status, 401);
}

// A station whose front-end is also reached by its own name, with an open
// event file and two participants.
class BrowserPages : public ::testing::Test {
 protected:
  Station station{{.env = {},
                   .development = true,
                   .args = {},
                   .config = "frontend_host = race.local\n",
                   .waitReady = true,
                   .startIn = {},
                   .prepare = {}}};
  // A failed ASSERT inside prepareEvent ends just that function. The wrapper turns it into a
  // failure of SetUp, after which GoogleTest skips the test body.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(prepareEvent(station)); }
};

TEST_F(BrowserPages, OfOtherSitesCannotMakeTheStationAct) {
  const std::string web = std::to_string(station.webPort());

  struct Case {
    httplib::Headers headers;
    bool refused;
  };
  for (const auto& c : std::vector<Case>{
           {{{"Origin", "http://evil.example"}}, true},
           {{{"Origin", "null"}}, true},
           {{{"Origin", "http://localhost:1"}}, true},
           {{{"Origin", "http://localhost:" + web + ".evil.example"}}, true},
           {{{"Sec-Fetch-Site", "cross-site"}}, true},
           {{{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "same-site"}}, true},
           // A page on another port of this PC: an image, a script, a
           // frame, a form or a navigation; a no-cors fetch.
           {{{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "no-cors"}}, true},
           {{{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "navigate"}}, true},
           {{{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "no-cors"}}, true},
           {{{"Sec-Fetch-Site", "same-site"},
             {"Sec-Fetch-Mode", "navigate"},
             {"Origin", "http://localhost:" + web}},
            true},
           {{{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "cors"}}, true},
       }) {
    auto answer = withHeaders(station, "GET", "/api/participant/deleteAll", c.headers);
    EXPECT_EQ(answer.status, 403) << c.headers.begin()->second;
    EXPECT_EQ(answer.body, kCrossSiteRefusal);
    EXPECT_FALSE(answer.headers.count("Access-Control-Allow-Origin"));
    auto posted = station.call({.method = "POST",
                                .pathAndQuery = "/api/participant/crud",
                                .body = R"({"Bib":"X9"})",
                                .contentType = "text/plain",
                                .headers = c.headers,
                                .from = {}});
    EXPECT_EQ(posted.status, 403);
  }
  EXPECT_EQ(participantCount(station), 2);

  // A foreign page's preflight gets no permission either.
  auto preflight =
      withHeaders(station, "OPTIONS", "/api/participant/crud",
                  {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "DELETE"}});
  EXPECT_EQ(preflight.status, 403);
  EXPECT_FALSE(preflight.headers.count("Access-Control-Allow-Origin"));
}

// A page of another site whose name was made to resolve to this PC calls
// the API as its own origin: the name in Host gives it away.
TEST_F(BrowserPages, ANameReboundToThisPcIsRefused) {
  const std::string api = std::string(":").append(std::to_string(station.apiPort()));
  // Sec-Fetch-Site says same-origin and no Origin is sent, so Host is the one sign left. The last
  // name begins like an IP address but is a host name, so the start of the text must not decide.
  for (const std::string& host :
       std::vector<std::string>{"evil.example" + api, "evil.example", "127.0.0.1.evil.example"}) {
    auto answer = withHeaders(station, "GET", "/api/participant/deleteAll",
                              {{"Host", host}, {"Sec-Fetch-Site", "same-origin"}});
    EXPECT_EQ(answer.status, 403) << host;
    EXPECT_EQ(
        answer.body,
        R"({"Err":"forbidden: the station answers only to its IP addresses and its own host names","Result":false})");
  }
  EXPECT_EQ(participantCount(station), 2);
  // The configured name is accepted in any letter case and with or without a port. IP addresses
  // pass, IPv6 in brackets included, because no name lookup is involved that could be redirected.
  for (const std::string& host :
       std::vector<std::string>{"race.local" + api, "RACE.local", "localhost" + api,
                                "127.0.0.1" + api, "192.168.1.20" + api, "[::1]" + api})
    EXPECT_EQ(withHeaders(station, "GET", "/api/participant/count", {{"Host", host}}).status, 200)
        << host;
}

TEST_F(BrowserPages, TheFrontEndsOwnOriginsWork) {
  const std::string web = std::to_string(station.webPort());
  for (const std::string& origin :
       {"http://race.local:" + web, "http://localhost:" + web, "http://127.0.0.1:" + web}) {
    auto answer = withHeaders(
        station, "GET", "/api/participant/count",
        {{"Origin", origin}, {"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "cors"}});
    EXPECT_EQ(answer.status, 200) << origin;
    EXPECT_EQ(answer.json()["TotalCount"], 2) << origin;
    EXPECT_EQ(headerOf(answer, "Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(headerOf(answer, "Access-Control-Allow-Credentials"), "true");
    auto preflight = withHeaders(station, "OPTIONS", "/api/participant/crud",
                                 {{"Origin", origin}, {"Access-Control-Request-Method", "PUT"}});
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(headerOf(preflight, "Access-Control-Allow-Methods"),
              "GET, POST, PUT, DELETE, OPTIONS");
  }
  // An address typed by the operator, and clients that are no browsers.
  EXPECT_EQ(withHeaders(station, "GET", "/api/participant/count",
                        {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"}})
                .status,
            200);
  EXPECT_EQ(withHeaders(station, "GET", "/api/participant/count", {}).status, 200);
}

// A chunked body made of `chunks` chunks of `chunkSize` bytes of `fill`.
std::string chunkedRequest(const std::string& head, size_t chunks, size_t chunkSize, char fill) {
  // The head must end with a line break and must not yet contain the blank line; this adds the
  // last header and closes the head.
  std::string text = head + "Transfer-Encoding: chunked\r\n\r\n";
  char size[32];
  // Chunk sizes are written in hexadecimal: 1 << 20 becomes 100000 and 10 becomes a.
  std::snprintf(size, sizeof size, "%zx\r\n", chunkSize);
  std::string chunk = size + std::string(chunkSize, fill) + "\r\n";
  for (size_t i = 0; i < chunks; ++i) text += chunk;
  // A chunk of size 0 ends the body.
  return text + "0\r\n\r\n";
}

TEST(Bodies, AreCutAtTheRoutesLimitAfterDecoding) {
  Station station;
  prepareEvent(station);
  const std::string tooLarge =
      R"({"Err":"request body too large: this route takes at most 4194304 bytes","Result":false})";

  // A chunked body past the limit: refused without being kept, and the
  // connection closes instead of reading the rest as a next request.
  {
    TcpClient raw(station.apiPort());
    ASSERT_TRUE(raw.connected());
    std::string head =
        "POST /api/participant/crud HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/json\r\n";
    // Five chunks of 1 MiB make 5242880 bytes. Four would be exactly the 4194304 allowed, so the
    // limit is crossed in the fifth. The head does not ask for Connection: close, so the closing
    // checked below is the station's own decision.
    raw.write(chunkedRequest(head, 5, 1 << 20, ' '));
    bool closed = false;
    std::string answer = raw.readUntilClosed(milliseconds(20000), &closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);
    EXPECT_TRUE(answer.ends_with(tooLarge)) << answer;
    EXPECT_TRUE(closed);
  }

  // A gzip body that inflates past the limit (64 MiB of blanks).
  {
    httplib::Client client("127.0.0.1", station.apiPort());
    // Blanks shrink about a thousandfold, so the compressed body is far below the limit on the
    // wire. It is refused only if the decoded bytes are counted.
    client.set_compress(true);
    auto res =
        client.Post("/api/participant/crud", std::string(64u << 20, ' '), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(res->body, tooLarge);
  }

  // A declared length past the limit is refused before any of it is read.
  {
    TcpClient raw(station.apiPort());
    // No body byte follows the head, so a station that waited for the body could not give this
    // answer.
    raw.write(
        "PUT /api/participant/crud HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        "1100000000\r\n\r\n");
    bool closed = false;
    std::string answer = raw.readUntilClosed(milliseconds(20000), &closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
    EXPECT_TRUE(closed);
  }

  // A body on a method that takes none.
  {
    TcpClient raw(station.apiPort());
    std::string head = "GET /api/participant/count HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Ten bytes are far below the limit, so the 413 comes from the method and not from the size.
    raw.write(chunkedRequest(head, 1, 10, 'x'));
    std::string answer = raw.readUntilClosed(milliseconds(20000));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  }

  // Bodies within the limit work, chunked and compressed alike.
  {
    httplib::Client client("127.0.0.1", station.apiPort());
    client.set_compress(true);
    auto res =
        client.Post("/api/participant/crud", R"({"Bib":"Z1","Name":"Zip"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["Result"], true) << res->body;
    TcpClient raw(station.apiPort());
    std::string body = R"({"Bib":"Z2","Name":"Chunk"})";
    // The body has 27 bytes, so the first chunk takes 27 / 10 = 2 of them and the second the other
    // 25, written as 19. Splitting inside the JSON shows that the chunks are joined before
    // parsing. Connection: close lets the read below end with the answer.
    raw.write(
        "POST /api/participant/crud HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
        std::to_string(body.size() / 10) + "\r\n" + body.substr(0, body.size() / 10) + "\r\n");
    // Chunk sizes are hexadecimal; keep the first one under 10 bytes.
    std::string rest = body.substr(body.size() / 10);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", rest.size());
    raw.write(size + rest + "\r\n0\r\n\r\n");
    std::string answer = raw.readUntilClosed(milliseconds(20000));
    EXPECT_NE(answer.find(R"("Result":true)"), std::string::npos) << answer;
  }
  // Two from prepareEvent plus Z1 and Z2; none of the refused bodies added a participant.
  EXPECT_EQ(participantCount(station), 4);
}

TEST(Connections, SlowAndIdleClientsDoNotHoldUpAFreshRequest) {
  Station station({.env = {},
                   .development = true,
                   .args = {},
                   .config = "request_read_timeout_ms = 1500\n",
                   .waitReady = true,
                   .startIn = {},
                   .prepare = {}});
  // More idle and slow connections on each port than the old worker pools.
  std::vector<std::unique_ptr<TcpClient>> held;
  for (int port : {station.apiPort(), station.webPort()}) {
    for (int i = 0; i < 80; ++i) {
      held.push_back(std::make_unique<TcpClient>(port, kLanHost));
      held.back()->write("GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // never ends its head
      held.push_back(std::make_unique<TcpClient>(port, kLanHost));     // idle
    }
  }
  EXPECT_EQ(station.get("/api?addNum=1").body, R"({"message":1})");
  httplib::Client web("127.0.0.1", station.webPort());
  EXPECT_TRUE(web.Get("/"));

  // A request whose head trickles in past the deadline is cut off (sent
  // from another host: this one holds all the connections it may).
  TcpClient slow(station.apiPort(), "127.0.0.3");
  slow.write("GET /api HTTP/1.1\r\n");
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    if (!slow.write("X-Slow: 1\r\n")) break;
    slow.readUntilClosed(milliseconds(100), &closed);
  }
  EXPECT_TRUE(closed);
}

// One host opens far more connections than the station has workers, each
// stuck in the middle of its head: other hosts and this PC are still
// answered long before those heads' time is up.
TEST(Connections, ManySlowHeadsFromOneHostHoldUpNoOne) {
  Station station({.env = {},
                   .development = true,
                   .args = {},
                   .config = "request_read_timeout_ms = 120000\n",
                   .waitReady = true,
                   .startIn = {},
                   .prepare = {}});
  std::vector<std::unique_ptr<TcpClient>> slow;
  for (int i = 0; i < 600; ++i) {
    slow.push_back(std::make_unique<TcpClient>(station.apiPort(), kLanHost));
    slow.back()->write("GET /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  // Each sends a header line every second, well within each wait's limit.
  std::mutex mutex;
  std::condition_variable stop;
  bool done = false;
  std::thread trickle([&] {
    std::unique_lock lock(mutex);
    while (!stop.wait_for(lock, milliseconds(1000), [&] { return done; }))
      for (auto& connection : slow) connection->write("X-Slow: 1\r\n");
  });
  auto stopTrickle = [&] {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    stop.notify_one();
    trickle.join();
  };
  EXPECT_EQ(station.get("/api?addNum=1").body, R"({"message":1})");
  auto other = station.call({.method = "GET",
                             .pathAndQuery = "/api?addNum=1",
                             .body = {},
                             .contentType = {},
                             .headers = {},
                             .from = "127.0.0.3"});
  // Answered at once: refused, as it is no paired station.
  EXPECT_EQ(other.status, 401) << other.body;
  // The host itself is told why it gets no more.
  auto more = station.fromLan("GET", "/api?addNum=1");
  EXPECT_EQ(more.status, 503);
  EXPECT_EQ(more.body,
            R"({"Err":"too many connections from this host: try again","Result":false})");
  stopTrickle();
}

// What a peer sends is bounded as it arrives: heads that never end, a
// chunked body's endless size line and the parts of a form on a route that
// takes none are refused in the envelope, and the connection closes.
TEST(Heads, PastTheLimitsAreRefusedInTheEnvelope) {
  Station station;
  prepareEvent(station);
  // The bodies reach the router's limits, not the refusal of unpaired hosts.
  pairingOff(station);
  const std::string head =
      "POST /api/distribute/merge HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\n";
  std::string headerLines = head;
  for (int i = 0; i < 1000; ++i) headerLines += "X-Line: " + std::to_string(i) + "\r\n";
  std::string emptyParts;
  for (int i = 0; i < 10000; ++i) emptyParts += "--B\r\n\r\n\r\n";
  emptyParts += "--B--\r\n";

  struct Case {
    std::string name, sent, status, body;
  };
  const std::vector<Case> cases = {
      {"endless header lines", headerLines, "431",
       R"({"Err":"too many request header lines: at most 100","Result":false})"},
      {"endless header line", head + "X-Long: " + std::string(1 << 20, 'x'), "431",
       R"({"Err":"request header line too long: at most 8192 bytes","Result":false})"},
      {"endless request line", "GET /api/" + std::string(1 << 20, 'p'), "414",
       R"({"Err":"request line too long: at most 8192 bytes","Result":false})"},
      {"endless chunk-size line",
       head + "Transfer-Encoding: chunked\r\n\r\n1" + std::string(1 << 20, ' '), "400",
       R"({"Err":"request body could not be read","Result":false})"},
      {"empty form parts",
       "POST /api/distribute/merge HTTP/1.1\r\nHost: 127.0.0.1\r\n"
       "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
           std::to_string(emptyParts.size()) + "\r\n\r\n" + emptyParts,
       "415", R"({"Err":"this route takes no multipart form","Result":false})"},
  };
  for (const auto& c : cases) {
    TcpClient raw(station.apiPort(), kLanHost);
    raw.write(c.sent);
    bool closed = false;
    std::string answer = raw.readUntilClosed(milliseconds(20000), &closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status + " "))
        << c.name << ": " << answer.substr(0, 200);
    EXPECT_TRUE(answer.ends_with(c.body)) << c.name << ": " << answer.substr(0, 400);
    EXPECT_TRUE(closed) << c.name;
  }
  EXPECT_EQ(participantCount(station), 2);
}

// Binary mode keeps carriage returns as they are in the file, so the checks see the bytes that
// were written.
std::string readLog(const Station& station) {
  std::ifstream in(station.folder() / "logs/output.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RequestLog, WritesOneEscapedBoundedLinePerRequest) {
  Station station;
  {
    TcpClient raw(station.apiPort());
    raw.write(
        "GET /api%0D%0A[API]%20forged\r\x0b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
        "close\r\n\r\n");
    raw.readUntilClosed(milliseconds(20000));
  }
  {
    TcpClient raw(station.apiPort());
    raw.write(std::string(7000, 'M') +
              " /api HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    raw.readUntilClosed(milliseconds(20000));
  }
  // A 2 KB path, and a head the station refuses before any route sees it.
  EXPECT_EQ(station.get("/api/" + std::string(2000, 'p')).status, 404);
  {
    TcpClient raw(station.apiPort());
    raw.write("GET /api/refused HTTP/1.1\r\nX-Long: " + std::string(10000, 'x') + "\r\n\r\n");
    raw.readUntilClosed(milliseconds(20000));
  }
  std::string log;
  ASSERT_TRUE(eventually(
      [&] {
        log = readLog(station);
        return std::count(log.begin(), log.end(), '\n') >= 5;
      },
      milliseconds(10000)));
  std::vector<std::string> lines;
  for (auto line : std::views::split(log, '\n')) lines.emplace_back(line.begin(), line.end());
  for (const auto& line : lines) {
    EXPECT_TRUE(line.empty() || line.starts_with("[API] ")) << line;
    EXPECT_LT(line.size(), 620u);
  }
  EXPECT_NE(log.find("\"/api\\x0d\\x0a[API] forged"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(16, 'M') + "... \""), std::string::npos) << log;
  EXPECT_NE(log.find("/api/" + std::string(400, 'p')), std::string::npos) << log;
  EXPECT_EQ(log.find("/api/" + std::string(1000, 'p')), std::string::npos) << log;
  EXPECT_NE(log.find("| 431 |"), std::string::npos) << log;
  EXPECT_NE(log.find("GET     \"/api/refused\""), std::string::npos) << log;
}

}  // namespace
}  // namespace tf::test
