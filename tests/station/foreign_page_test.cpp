// A web page of another port of this PC, opened in a real browser
// (Debian's chromium, headless), tries every way a page can fire the API's
// GET routes: an image, a script, a frame, a form, a no-cors fetch, a
// beacon and a navigation. None of them changes anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/peer_stub.h"
#include "support/station.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

std::string page(int apiPort) {
  const std::string api = "http://127.0.0.1:" + std::to_string(apiPort);
  return "<html><body>"
         "<img src='" +
         api +
         "/api/participant/deleteAll'>"
         "<script src='" +
         api +
         "/api/eventFile/create?Name=evilscript'></script>"
         "<iframe src='" +
         api +
         "/api/eventFile/create?Name=evilframe'></iframe>"
         "<iframe name='sink'></iframe>"
         "<form id='f' action='" +
         api +
         "/api/eventFile/create' method='GET' target='sink'>"
         "<input name='Name' value='evilform'></form>"
         "<script>"
         "fetch('" +
         api +
         "/api/participant/deleteAll', {mode: 'no-cors'}).catch(() => {});"
         "navigator.sendBeacon('" +
         api +
         "/api/participant/deleteAll');"
         "document.getElementById('f').submit();"
         "</script></body></html>";
}

// A page that navigates the browser to a route at once.
std::string navigation(int apiPort) {
  return "<html><body><script>location.href = 'http://127.0.0.1:" + std::to_string(apiPort) +
         "/api/eventFile/create?Name=evilnav';</script></body></html>";
}

int refusalsLogged(const fs::path& log) {
  std::ifstream in(log);
  int refused = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("| 403 |") != std::string::npos) ++refused;
  return refused;
}

TEST(ForeignPage, OnAnotherPortOfThisPcChangesNothing) {
  const char* chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no chromium at " << chromium;
  Station station;
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Marathon").json()["Result"], true);
  for (const char* bib : {"A001", "A002"})
    ASSERT_EQ(
        station.send("POST", "/api/participant/crud", std::string(R"({"Bib":")") + bib + "\"}")
            .json()["Result"],
        true);

  PeerStub other(PeerStub::Scheme::kHttp);
  other.on("/evil.html", StubReply{.status = 200,
                                   .body = page(station.apiPort()),
                                   .contentType = "text/html; charset=utf-8"});
  other.on("/navigate.html", StubReply{.status = 200,
                                       .body = navigation(station.apiPort()),
                                       .contentType = "text/html; charset=utf-8"});
  for (const char* path : {"/evil.html", "/navigate.html"}) {
    TempDir profile;
    const std::string command =
        std::string("timeout 30 ") + chromium +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --user-data-dir=" +
        profile.path().string() + " --timeout=5000 --dump-dom " + other.baseUrl() + path +
        " >/dev/null 2>&1";
    std::system(command.c_str());
    ASSERT_FALSE(other.seen(path).empty()) << "the browser never opened " << path;
  }

  // The browser did send them (image, script, frame, form, fetch, beacon,
  // navigation), and each was refused.
  EXPECT_GE(refusalsLogged(station.folder() / "logs" / "output.log"), 6);

  EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 2);
  EXPECT_EQ(station.get("/api/eventFile/current").json()["DbPath"], "Marathon.zdb");
  for (const auto& entry : fs::directory_iterator(station.folder()))
    EXPECT_EQ(entry.path().filename().string().rfind("evil", 0), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tf::test
