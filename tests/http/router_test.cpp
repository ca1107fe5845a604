#include "http/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "http/connection_server.h"
#include "support/peers.h"
#include "support/serving.h"
#include "support/station.h"

namespace tf::http {
namespace {

// Has to be one of the origins that SetUp derives from host race.local and port 8808, because
// expectCors wants exactly this value echoed back.
constexpr const char* kFrontend = "http://localhost:8808";

// A real server on loopback running a small route table through the router.
class RouterTest : public ::testing::Test {
 protected:
  // Stands for the station's MU.
  std::mutex requestLock;
  Router router{requestLock};
  httplib::Server server;
  std::optional<test::Serving> serving;
  int port = 0;
  std::atomic<int> logged{0};
  std::atomic<int> handlerRuns{0};
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  std::atomic<bool> pairingRequired{false};

  void SetUp() override {
    router.add(kGet, "/api", [](Context& c) {
      c.reply(200, Envelope::ok().set("q", c.query("Name", "default")));
    });
    router.add(kAny, "/api/any",
               [](Context& c) { c.reply(200, Envelope::ok().set("m", c.method())); });
    router.add(kGet, "/api/fail", [](Context&) -> void { throw std::runtime_error("boom"); });
    router.add(kGet, "/api/checked", {[](Context& c) {
                 if (c.query("stop") == "1") {
                   c.reply(200, Envelope::failure("stopped"));
                   return false;
                 }
                 // A check that wrote an answer and lets the request go on
                 // does not get a second object appended.
                 c.reply(200, Envelope::ok().set("layer", true));
                 return true;
               }},
               [this](Context& c) {
                 ++handlerRuns;
                 c.reply(200, Envelope::ok().set("handler", true));
               });
    router.add(kGet, "/api/slow", [this](Context& c) {
      int now = ++inside;
      int seen = mostInside.load();
      while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      --inside;
      c.reply(200, Envelope::ok());
    });
    router.add(kPost, "/api/body", [](Context& c) { c.replyText(200, std::string(c.body())); });
    router.add(kPost, "/api/small", [](Context& c) { c.replyText(200, std::string(c.body())); });
    router.setBodyLimit("/api/small", 10);
    router.add(kGet, "/api/station", [](Context& c) { c.reply(200, Envelope::ok()); });
    router.allowFromLan(kGet, "/api/station");
    router.setAccess({.openToLan = false,
                      .frontendOrigins = frontendOriginsFor("race.local", "8808"),
                      .hostNames = {"race.local"},
                      .pairingRequired = [this] { return pairingRequired.load(); }});
    router.install(server,
                   [this](const httplib::Request&, const httplib::Response&, double) { ++logged; });
    serving.emplace(server, "127.0.0.1");
    port = serving->port();
  }
  void TearDown() override { serving.reset(); }
  // A request of the front-end's page, or of another host when `from` is set.
  httplib::Result call(const std::string& method, const std::string& path,
                       const std::string& body = {}, const std::string& from = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_url_encode(false);
    if (!from.empty()) test::sendFrom(client, from);
    httplib::Request req;
    req.method = method;
    req.path = path;
    if (from.empty()) req.set_header("Origin", kFrontend);
    if (!body.empty()) {
      req.body = body;
      req.set_header("Content-Type", "application/json");
    }
    return client.send(req);
  }
  // Sends the bytes as they are and reads what comes back until `enough`
  // holds for it, the server closes the connection or ten seconds pass.
  std::string rawExchange(const std::string& request,
                          const std::function<bool(const std::string&)>& enough) {
    test::TcpClient client(port);
    if (!client.write(request)) return {};
    return client.readUntil(enough, std::chrono::seconds(10));
  }
  // Whether the text holds `count` answers, the last one whole (by its
  // Content-Length).
  static std::function<bool(const std::string&)> answers(int count) {
    return [count](const std::string& text) {
      int found = 0;
      size_t last = 0;
      for (size_t at = 0; (at = text.find("HTTP/1.1 ", at)) != std::string::npos; ++at)
        ++found, last = at;
      size_t head = text.find("\r\n\r\n", last), length = text.find("Content-Length: ", last);
      if (found < count || head == std::string::npos || length == std::string::npos) return false;
      return text.size() >= head + 4 + std::stoul(text.substr(length + 16));
    };
  }
  // Each request from another host answers `status` with `body`, and no
  // cross-origin headers.
  void expectRefusedFromLan(std::initializer_list<std::pair<const char*, const char*>> requests,
                            int status, const std::string& body) {
    for (auto [method, path] : requests) {
      auto res = call(method, path, "{}", "127.0.0.2");
      ASSERT_TRUE(res) << method << path;
      EXPECT_EQ(res->status, status) << method << path;
      EXPECT_EQ(res->body, body) << method << path;
      EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
    }
  }
  static void expectCors(const httplib::Response& res) {
    EXPECT_EQ(res.get_header_value("Access-Control-Allow-Origin"), kFrontend);
    EXPECT_EQ(res.get_header_value("Access-Control-Allow-Methods"),
              "GET, POST, PUT, DELETE, OPTIONS");
    EXPECT_EQ(res.get_header_value("Access-Control-Allow-Headers"), "Content-Type, Authorization");
    EXPECT_EQ(res.get_header_value("Access-Control-Max-Age"), "86400");
    EXPECT_EQ(res.get_header_value("Access-Control-Allow-Credentials"), "true");
  }
};

// The default applies only when the parameter is absent: "Name=" gives an empty string. Of
// repeated values the first wins, and both percent escapes and "+" are decoded.
TEST_F(RouterTest, QueryParametersFirstValueEmptyValueAndDefault) {
  EXPECT_EQ(call("GET", "/api")->body, R"({"Result":true,"q":"default"})");
  EXPECT_EQ(call("GET", "/api?Name=")->body, R"({"Result":true,"q":""})");
  EXPECT_EQ(call("GET", "/api?Name=a&Name=b")->body, R"({"Result":true,"q":"a"})");
  EXPECT_EQ(call("GET", "/api?Name=%E5%A7%93+x")->body, R"({"Result":true,"q":"姓 x"})");
  auto res = call("GET", "/api");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  expectCors(*res);
}

TEST_F(RouterTest, OptionsAnswersEveryPathWithoutTheLock) {
  // Held for the whole test, so an OPTIONS answer that needed the mutex would block until the
  // client gave up and the result would be empty.
  std::unique_lock held(requestLock);
  for (const char* path : {"/api", "/nowhere", "/api/any"}) {
    auto res = call("OPTIONS", path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body.empty());
    expectCors(*res);
  }
}

// A known path with the wrong method is answered like an unknown path, with 404 and not 405.
TEST_F(RouterTest, UnknownPathsAndMethodsAnswer404WithCors) {
  for (auto [method, path] : {std::pair{"GET", "/nowhere"},
                              {"POST", "/api"},
                              {"DELETE", "/api"},
                              {"HEAD", "/api/body"},
                              {"TRACE", "/api"}}) {
    auto res = call(method, path);
    ASSERT_TRUE(res) << method << path;
    EXPECT_EQ(res->status, 404) << method << path;
    // An answer to HEAD carries no body, so only its status and headers can be compared.
    if (std::string(method) != "HEAD") {
      EXPECT_EQ(res->body, "404 page not found");
    }
    expectCors(*res);
  }
}

TEST_F(RouterTest, AnyRouteSeesEveryMethod) {
  // OPTIONS is left out because it is answered before a route is chosen, with an empty body.
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "TRACE"}) {
    auto res = call(method, "/api/any");
    ASSERT_TRUE(res) << method;
    EXPECT_EQ(res->body, std::string(R"({"Result":true,"m":")") + method + "\"}");
  }
}

// The exception text "boom" does not reach the client. The second request would hang if the
// exception had left the mutex locked.
TEST_F(RouterTest, FailingHandlerAnswers500EmptyAndReleasesTheLock) {
  auto res = call("GET", "/api/fail");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_TRUE(res->body.empty());
  expectCors(*res);
  EXPECT_EQ(call("GET", "/api")->status, 200);
}

// The missing CORS header shows that the redirect is sent before the layer that adds it. The query
// string is carried over into Location.
TEST_F(RouterTest, TrailingSlashRedirectsBeforeTheLayers) {
  auto get = call("GET", "/api/any/?x=1");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 301);
  EXPECT_EQ(get->get_header_value("Location"), "/api/any?x=1");
  EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin"));
  // 307 makes the client repeat the POST with its body, whereas after a 301 many clients switch to
  // GET.
  auto post = call("POST", "/api/body/", "{}");
  EXPECT_EQ(post->status, 307);
  EXPECT_EQ(post->get_header_value("Location"), "/api/body");
  EXPECT_EQ(call("GET", "/api/")->status, 301);
}

// The first request has no valid request line, the second a path of 10001 characters. Neither gets
// as far as a route, yet the answer has the same JSON shape as a handler's failure.
TEST_F(RouterTest, RequestsTheServerRefusesStillGetTheEnvelope) {
  struct Case {
    std::string request;
    std::string status;
  } cases[] = {
      {"NONSENSE\r\n\r\n", "HTTP/1.1 400 "},
      {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    std::string answer = rawExchange(c.request, answers(1));
    EXPECT_TRUE(answer.starts_with(c.status)) << answer;
    size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << answer;
    // Parsing without exceptions gives a discarded value for bad JSON, which the is_object check
    // turns into a readable test failure.
    auto envelope = nlohmann::json::parse(answer.substr(body + 4), nullptr, false);
    ASSERT_TRUE(envelope.is_object()) << answer;
    EXPECT_EQ(envelope["Result"], false) << answer;
    EXPECT_FALSE(envelope.value("Err", "").empty()) << answer;
  }
  EXPECT_EQ(handlerRuns, 0);
}

TEST_F(RouterTest, ARequestWithoutLengthOrChunksHasNoBody) {
  // Answered at once with an empty body, not after the connection ends.
  std::string answer = rawExchange(
      "POST /api/body HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n\r\n",
      answers(1));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  EXPECT_NE(answer.find("Content-Length: 0\r\n"), std::string::npos) << answer;

  auto post = call("POST", "/api/body");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200);
  EXPECT_EQ(post->body, "");
}

// The first reply wins. In the second request the handler does run, as the counter shows, but its
// own reply is dropped because the check before it has already answered.
TEST_F(RouterTest, OneAnswerPerRequest) {
  auto stopped = call("GET", "/api/checked?stop=1");
  EXPECT_EQ(stopped->body, R"({"Err":"stopped","Result":false})");
  EXPECT_EQ(handlerRuns, 0);
  auto through = call("GET", "/api/checked");
  EXPECT_EQ(through->body, R"({"Result":true,"layer":true})");
  EXPECT_EQ(handlerRuns, 1);
}

TEST_F(RouterTest, RequestsRunOneAtATimeAndAreLogged) {
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i)
    clients.emplace_back([this] { EXPECT_EQ(call("GET", "/api/slow")->status, 200); });
  for (auto& c : clients) c.join();
  // Four clients called at once, and the handler never saw more than one request inside it.
  EXPECT_EQ(mostInside, 1);
  EXPECT_EQ(call("POST", "/api/body", R"({"a":1})")->body, R"({"a":1})");
  // The log line is written just after the answer.
  EXPECT_TRUE(test::eventually([&] { return logged >= 5; }));
  // Four slow requests and one POST make five lines. The wait above only proves at least five;
  // this line rules out a request logged twice.
  EXPECT_EQ(logged, 5);
}

TEST_F(RouterTest, OtherHostsReachOnlyTheStationRoutesAndNeverWaitForTheLock) {
  std::unique_lock held(requestLock);
  expectRefusedFromLan(
      {{"GET", "/api"},
       {"OPTIONS", "/api"},
       {"POST", "/api/body"},
       {"GET", "/nowhere"},
       {"POST", "/api/station"}},
      403,
      R"({"Err":"forbidden: this route answers only on the station's own PC","Result":false})");
  held.unlock();
  EXPECT_EQ(call("GET", "/api/station", {}, "127.0.0.2")->status, 200);
}

// While pairing is required, a plain request from another host is refused
// on every route before anything else, without waiting for the lock; what
// comes over the paired stations' channel meets the usual station rules.
TEST_F(RouterTest, PlainRequestsFromOtherHostsAnswer401WhilePairingIsRequired) {
  pairingRequired = true;
  httplib::Server pairedServer;
  router.install(
      pairedServer, [](const httplib::Request&, const httplib::Response&, double) {},
      Channel::kPaired);
  test::Serving pairedServing(pairedServer, "127.0.0.1");

  std::unique_lock held(requestLock);
  expectRefusedFromLan(
      {{"GET", "/api/station"},
       {"GET", "/api"},
       {"OPTIONS", "/api/station"},
       {"POST", "/api/body"},
       {"GET", "/nowhere"}},
      401, std::string(R"({"Err":")") + std::string(kNotPairedRefused) + R"(","Result":false})");
  held.unlock();
  EXPECT_EQ(call("GET", "/api")->status, 200);

  httplib::Client paired("127.0.0.1", pairedServing.port());
  test::sendFrom(paired, "127.0.0.2");
  EXPECT_EQ(paired.Get("/api/station")->status, 200);
  EXPECT_EQ(paired.Get("/api")->status, 403);

  pairingRequired = false;
  EXPECT_EQ(call("GET", "/api/station", {}, "127.0.0.2")->status, 200);
}

// The limit is inclusive: 10 bytes pass and 11 are refused. The message names the limit of the
// route, and a route without its own setting reports the default.
TEST_F(RouterTest, BodiesPastTheRoutesLimitAnswer413) {
  EXPECT_EQ(call("POST", "/api/small", "0123456789")->body, "0123456789");
  auto res = call("POST", "/api/small", "0123456789A");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(
      res->body,
      R"({"Err":"request body too large: this route takes at most 10 bytes","Result":false})");
  EXPECT_EQ(router.bodyLimit("/api/body"), kDefaultBodyLimit);
}

// The answer leaves before its request's log line is written: the client
// does not wait for the log.
TEST_F(RouterTest, AnswersLeaveBeforeTheirLogLine) {
  ConnectionServer connections;
  std::atomic<bool> answerRead{false};
  std::atomic<int> loggedAfterTheAnswer{0};
  router.install(connections, [&](const httplib::Request&, const httplib::Response&, double) {
    if (test::eventually([&] { return answerRead.load(); })) ++loggedAfterTheAnswer;
  });
  test::Serving connectionsServing(connections, "127.0.0.1");

  test::TcpClient client(connectionsServing.port());
  for (int request = 1; request <= 2; ++request) {
    answerRead = false;
    EXPECT_TRUE(client.write("GET /api?Name=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string answer = client.readUntil(answers(1), std::chrono::seconds(20));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
    EXPECT_TRUE(answer.ends_with(R"({"Result":true,"q":"x"})")) << answer;
    answerRead = true;
    EXPECT_TRUE(test::eventually([&] { return loggedAfterTheAnswer == request; }));
  }
}

// A station about to end waits for the log lines of answers that already
// left, so that the last requests a client saw answered are in the log.
TEST_F(RouterTest, TheLogLinesOfAnswersThatLeftCanBeWaitedFor) {
  ConnectionServer connections;
  std::atomic<bool> lineMayGo{false};
  std::atomic<int> logged{0};
  router.install(connections, [&](const httplib::Request&, const httplib::Response&, double) {
    test::eventually([&] { return lineMayGo.load(); }, std::chrono::seconds(20));
    ++logged;
  });
  test::Serving connectionsServing(connections, "127.0.0.1");

  test::TcpClient client(connectionsServing.port());
  EXPECT_TRUE(client.write("GET /api?Name=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_TRUE(client.readUntil(answers(1), std::chrono::seconds(20)).starts_with("HTTP/1.1 200 "));
  auto waited = std::async(std::launch::async, [&] {
    router.waitForLogLines(std::chrono::seconds(20));
    return logged.load();
  });
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "the wait ended while the answer's line was still being made";
  lineMayGo = true;
  EXPECT_EQ(waited.get(), 1);
}

// A small body on a method that takes none is answered past, never read; its
// connection then ends, so that the body is not read as a request of its own.
TEST_F(RouterTest, TheUnreadBodyOfAMethodThatTakesNoneIsNoNextRequest) {
  ConnectionServer connections;
  router.install(connections, [](const httplib::Request&, const httplib::Response&, double) {});
  test::Serving connectionsServing(connections, "127.0.0.1");

  const std::string inside = "GET /api/checked HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const std::string method : {"GET", "OPTIONS"}) {
    test::TcpClient client(connectionsServing.port());
    EXPECT_TRUE(client.write(method + " /api HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(inside.size()) + "\r\n\r\n" + inside));
    std::string answer = client.readUntil(answers(2), std::chrono::seconds(20));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << method << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << method << answer;
  }
  EXPECT_EQ(handlerRuns, 0);
}

// A file sent while it is made goes out in the pieces it is given; one
// that fails halfway is cut short of its declared length, so that the
// client sees the download fail, and the log says why.
TEST_F(RouterTest, AFileSentWhileItIsMadeIsCutShortWhenItFails) {
  const std::string file(100'000, 'f');
  for (const bool fails : {false, true}) {
    router.add(kGet, fails ? "/api/broken" : "/api/made", [&file, fails](Context& c) {
      c.replyFileStream(
          file.size(),
          [&file, fails](size_t offset) -> Result<std::string_view> {
            if (fails && offset >= 60'000) return fail("the copy broke");
            return std::string_view(file).substr(offset, 6'000);
          },
          "made.zdb", attachmentDisposition("made"));
    });
  }
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "whole");
    ConnectionServer connections;
    router.install(connections, [](const httplib::Request&, const httplib::Response&, double) {});
    test::Serving connectionsServing(connections, "127.0.0.1");

    testing::internal::CaptureStderr();
    test::TcpClient client(connectionsServing.port());
    EXPECT_TRUE(client.write(std::string("GET ") + (fails ? "/api/broken" : "/api/made") +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    bool closed = false;
    const std::string answer = client.readUntil(answers(1), std::chrono::seconds(20), &closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 300);
    EXPECT_NE(answer.find("Content-Length: 100000\r\n"), std::string::npos);
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    if (fails) {
      EXPECT_TRUE(closed);
      EXPECT_EQ(body.size(), 60'000u);
      EXPECT_TRUE(body == file.substr(0, body.size()));
    } else {
      EXPECT_FALSE(closed);
      EXPECT_TRUE(body == file) << body.size();
    }
    connectionsServing.stop();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("answer cut short: the copy broke") != std::string::npos, fails)
        << logged;
  }
}

// The results must equal the Origin header text of a browser: host in lower case, no leading zeros
// in the port, and no port at all for 80, the default of http. The loopback names are added after
// the configured host, and a configured localhost is not listed twice.
TEST(FrontendOrigins, AsBrowsersWriteThem) {
  EXPECT_EQ(frontendOriginsFor("Race.Local", "8808"),
            (std::vector<std::string>{"http://race.local:8808", "http://localhost:8808",
                                      "http://127.0.0.1:8808"}));
  EXPECT_EQ(frontendOriginsFor("localhost", "09000"),
            (std::vector<std::string>{"http://localhost:9000", "http://127.0.0.1:9000"}));
  EXPECT_EQ(frontendOriginsFor("localhost", "80"),
            (std::vector<std::string>{"http://localhost", "http://127.0.0.1"}));
}

}  // namespace
}  // namespace tf::http
