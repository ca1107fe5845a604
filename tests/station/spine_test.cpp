// The spine end to end: the real program in a station folder, used over HTTP
// the way the front-end uses it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/host_system.h"
#include "support/peers.h"
#include "support/station.h"
#include "util/utf8_path.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Startup, WrongPortArgumentsStopAtOnce) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {{{"99", "8809"}, "web port set wrong"}, {{"8080", "70000"}, "api port set wrong"}};
  for (const auto& c : cases) {
    Station station({.env = {},
                     .development = true,
                     .args = c.args,
                     .config = {},
                     .waitReady = false,
                     .startIn = {},
                     .prepare = {}});
    EXPECT_NE(station.waitExit(std::chrono::seconds(10)), 0);
    EXPECT_EQ(station.errorOutput(), std::string(c.message) + "\n");
    EXPECT_EQ(station.output(), "");
  }
}

TEST(Startup, BannerFrontEndOnLoopbackAndApi) {
  Station station;
  std::string out = station.output();
  EXPECT_NE(out.find("Port 80 is"), std::string::npos);
  EXPECT_NE(out.find("=   Zorvik Tessaform V3 started!   ="), std::string::npos);
  EXPECT_NE(out.find("http://localhost:" + std::to_string(station.webPort()) + "\n"),
            std::string::npos);
  // Not a terminal: the warning lines carry no colour codes.
  EXPECT_NE(out.find("\nPlease run as an administrator when opening for the first time.\n"),
            std::string::npos);
  EXPECT_EQ(out.find("\x1b["), std::string::npos);

  httplib::Client web("127.0.0.1", station.webPort());
  auto page = web.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The built front-end's page, or without one the listing of dist/.
  EXPECT_TRUE(page->body.find("<title>Tessaform</title>") != std::string::npos ||
              page->body.find("assets/") != std::string::npos)
      << page->body;
  auto where = web.Get("/station.json");
  ASSERT_TRUE(where);
  EXPECT_EQ(where->body, "{\"apiPort\":" + std::to_string(station.apiPort()) + "}");
  auto info = web.Get("/assets/buildInfo.txt");
  ASSERT_TRUE(info);
  EXPECT_NE(info->body.find("version="), std::string::npos);
  auto listing = web.Get("/img/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_EQ(web.Get("/missing.html")->status, 404);
  EXPECT_EQ(web.Get("/../tessaform.conf")->status != 200, true);

  // The front-end answers on loopback only, the API on every interface.
  auto addresses = json::parse(station.get("/api/eventFile/create").body);
  auto names = station.get("/api/eventFile/name").json();
  if (names["IpInfo"].is_array() && !names["IpInfo"].empty()) {
    std::string lan = names["IpInfo"][0]["Value"];
    httplib::Client lanWeb(lan, station.webPort());
    lanWeb.set_connection_timeout(1, 0);
    EXPECT_FALSE(lanWeb.Get("/"));
    httplib::Client lanApi(lan, station.apiPort());
    auto answer = lanApi.Get("/api?addNum=0");
    ASSERT_TRUE(answer);
    // It answers, and a plain request from the network is refused until
    // the station is paired.
    EXPECT_EQ(answer->status, 401);
    // The paired stations' TLS port is there too; plain HTTP gets no answer.
    httplib::Client lanTls(lan, station.tlsPort());
    lanTls.set_connection_timeout(2, 0);
    lanTls.set_read_timeout(10, 0);
    auto plain = lanTls.Get("/api?addNum=0");
    EXPECT_FALSE(plain);
    EXPECT_NE(plain.error(), httplib::Error::Connection);
  }
}

// Paths that Windows reads as other files than they seem to name ("\"
// steps, trailing dots and blanks, streams, short names, devices) name none
// on the front-end port, on every system.
TEST(Startup, FrontEndServesNothingOutsideItsFolderByAnyWindowsPathForm) {
  Station station;
  std::ofstream(station.folder() / "tessaform.conf", std::ios::app) << "# the secret conf\n";
  auto fetch = [&](const std::string& target) {
    TcpClient client(station.webPort());
    client.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return client.readUntilClosed(std::chrono::seconds(10));
  };
  ASSERT_NE(fetch("/assets/buildInfo.txt").find("version="), std::string::npos);
  // A link in the folder that leads out of it (on Windows a junction) names
  // nothing either: neither its files nor its listing.
  TempDir outside;
  std::ofstream(outside.path() / "secret.txt") << "the secret conf";
  ASSERT_FALSE(plantFolderLink(outside.path(), station.folder() / "dist" / "out"));
  for (const char* target :
       {"/..%5ctessaform.conf", "/..%5c..%5c..%5c..%5c..%5cetc%5chostname", "/..%5ctessaform",
        "/..%5ctessaform.exe", "/assets%5cbuildInfo.txt", "/assets/buildInfo.txt.",
        "/assets/buildInfo.txt%20", "/assets/buildInfo.txt::$DATA", "/ASSETS~1/buildInfo.txt",
        "/assets/CON", "/%2e%2e/tessaform.conf", "/out/secret.txt", "/out/", "/out",
        "/OUT/secret.txt"}) {
    const std::string answer = fetch(target);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << target << "\n" << answer.substr(0, 200);
    EXPECT_EQ(answer.find("secret conf"), std::string::npos) << target;
    EXPECT_EQ(answer.find("version="), std::string::npos) << target;
  }
}

// Files compressed at build time are sent as they are to a browser that
// takes them; hashed files are cached for good, the page itself never.
TEST(Startup, FrontEndSendsPrecompressedFilesAndCachesOnlyHashedOnes) {
  Station station;
  const fs::path app = station.folder() / "dist" / "app";
  fs::create_directories(app);
  std::ofstream(app / "index-3fA9kQ2x.js") << "console.log('plain')";
  std::ofstream(app / "index-3fA9kQ2x.js.br") << "BROTLI BYTES";
  std::ofstream(app / "index-3fA9kQ2x.js.gz") << "GZIP BYTES";
  std::ofstream(app / "notes.txt") << "plain notes";
  // A ticket image whose bib looks like a hash is no file of the build.
  fs::create_directories(station.folder() / "dist" / "img");
  std::ofstream(station.folder() / "dist" / "img" / "XY-A1B2C3D4.jpg") << "ticket";
  httplib::Client web("127.0.0.1", station.webPort());
  web.set_decompress(false);
  struct Case {
    std::string path, acceptEncoding, body, encoding, cache;
  } cases[] = {
      {"/app/index-3fA9kQ2x.js", "gzip, deflate, br", "BROTLI BYTES", "br",
       "public, max-age=31536000, immutable"},
      {"/app/index-3fA9kQ2x.js", "gzip", "GZIP BYTES", "gzip",
       "public, max-age=31536000, immutable"},
      {"/app/index-3fA9kQ2x.js", "br;q=0, gzip", "GZIP BYTES", "gzip",
       "public, max-age=31536000, immutable"},
      {"/app/index-3fA9kQ2x.js", "", "console.log('plain')", "",
       "public, max-age=31536000, immutable"},
      {"/app/notes.txt", "br, gzip", "plain notes", "", "no-cache"},
      {"/img/XY-A1B2C3D4.jpg", "", "ticket", "", "no-cache"},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    if (!c.acceptEncoding.empty()) headers.emplace("Accept-Encoding", c.acceptEncoding);
    auto got = web.Get(c.path, headers);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->status, 200) << c.path;
    EXPECT_EQ(got->body, c.body) << c.path << " " << c.acceptEncoding;
    EXPECT_EQ(got->get_header_value("Content-Encoding"), c.encoding) << c.acceptEncoding;
    EXPECT_EQ(got->get_header_value("Cache-Control"), c.cache) << c.path;
  }
  auto js = web.Get("/app/index-3fA9kQ2x.js");
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  // The page itself is checked again at every visit.
  auto page = web.Get("/", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(page);
  if (page->status == 200 && fs::exists(station.folder() / "dist" / "index.html")) {
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  }
}

// A second station on the same ports stops at once, says why, and ends with
// a failure status; the first goes on.
TEST(Startup, ASecondStationOnTheSamePortsRefusesToStart) {
  Station first;
  StationOptions options;
  options.args = {std::to_string(freeTcpPort()), std::to_string(first.apiPort())};
  options.waitReady = false;
  Station second(options);
  const int status = second.waitExit(std::chrono::seconds(20));
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1) << "the second station still runs";
  EXPECT_NE(second.errorOutput().find(std::string("The API port ")
                                          .append(std::to_string(first.apiPort()))
                                          .append(" is in use")),
            std::string::npos)
      << second.errorOutput();
  EXPECT_EQ(first.get("/api?addNum=1").body, R"({"message":1})");
}

// Started from another folder (a shortcut, Task Scheduler), the station
// works in its own: the front-end is served and event files land there.
TEST(Startup, StartedFromAnotherFolderWorksInItsOwn) {
  TempDir elsewhere;
  StationOptions options;
  options.startIn = elsewhere.path().string();
  Station station(options);
  httplib::Client web("127.0.0.1", station.webPort());
  auto info = web.Get("/assets/buildInfo.txt");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  ASSERT_EQ(station.get("/api/eventFile/create?Name=Marathon").json()["Result"], true);
  EXPECT_TRUE(fs::exists(station.folder() / "Marathon.zdb"));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "Marathon.zdb"));
  EXPECT_TRUE(fs::exists(station.folder() / "logs" / "output.log"));
}

// The counter lives in the process and carries over from request to request: 5, then 10. Text, a
// missing parameter and a number out of range are refused alike.
TEST(TestRoute, CounterAddsAndRefusesWhatIsNoNumber) {
  Station station;
  EXPECT_EQ(station.get("/api?addNum=5").body, R"({"message":5})");
  EXPECT_EQ(station.get("/api?addNum=5").body, R"({"message":10})");
  EXPECT_EQ(station.get("/api?addNum=x").body, R"({"message":"addNum is not a number"})");
  EXPECT_EQ(station.get("/api").body, R"({"message":"addNum is not a number"})");
  // Twenty nines are about 1e20, beyond the 64-bit maximum of about 9.2e18, so the value must be
  // refused and not wrapped or clamped.
  EXPECT_EQ(station.get("/api?addNum=99999999999999999999").body,
            R"({"message":"addNum is not a number"})");
  // 10 - 15 = -5 also proves that the three refused calls added nothing.
  EXPECT_EQ(station.get("/api?addNum=-15").body, R"({"message":-5})");
}

TEST(EventFiles, DatabaseCheckUntilAFileIsOpen) {
  Station station;
  auto answer = station.get("/api/settings/crud");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kNoEventFileAnswer);
  EXPECT_EQ(station.get("/api/eventFile/name").body, kNoEventFileAnswer);
  EXPECT_EQ(station.send("DELETE", "/api/settings/crud").body, kNoEventFileAnswer);
}

// A station started again opens the event file noted when it was opened,
// by a name in any script; a close forgets it, and so does the setting.
TEST(EventFiles, TheEventFileOpenLastIsOpenedAgainAtStart) {
  const std::string name = "马拉松 2026.zdb";
  StationOptions options;
  options.prepare = [&](const fs::path& folder) {
    std::ofstream(folder / pathOf(name));  // SQLite makes an empty file a database
    std::ofstream(folder / "last-event.txt") << name << "\n";
  };
  {
    Station station(options);
    EXPECT_EQ(station.get("/api/eventFile/current").json()["DbPath"], name);
    EXPECT_NE(station.output().find("Event file reopened: " + name), std::string::npos);
    EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 0);
    EXPECT_EQ(station.get("/api/eventFile/close").json()["Result"], true);
    EXPECT_FALSE(fs::exists(station.folder() / "last-event.txt"));
    EXPECT_EQ(station.get("/api/eventFile/create?Name=Spring").json()["Result"], true);
    std::ifstream noted(station.folder() / "last-event.txt");
    std::string line;
    std::getline(noted, line);
    EXPECT_EQ(line, "Spring.zdb");
  }
  options.config = "reopen_last_event = false\n";
  Station off(options);
  EXPECT_EQ(off.get("/api/eventFile/current").json()["DbPath"], "");
  EXPECT_EQ(off.output().find("Event file reopened"), std::string::npos);
  EXPECT_EQ(off.get("/api/settings/crud").body, kNoEventFileAnswer);
}

TEST(EventFiles, CreateOpenCloseAndList) {
  Station station;
  const std::string noneOpen = R"({"DbPath":"","Result":true})";
  EXPECT_EQ(station.get("/api/eventFile/current").body, noneOpen);
  EXPECT_EQ(station.get("/api/eventFile/create").body, R"({"Result":true})");
  EXPECT_EQ(station.get("/api/eventFile/current").body,
            R"({"DbPath":"Sample Event.zdb","Result":true})");
  EXPECT_TRUE(fs::exists(station.folder() / "Sample Event.zdb"));
  auto settings = station.get("/api/settings/crud").json()["settings"];
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0]["Name"], "Sample Event");
  EXPECT_EQ(settings[0]["Category"], "");
  EXPECT_EQ(settings[1]["Name"], "Default Contest");
  EXPECT_EQ(
      settings[1]["Value"],
      R"({"Code":"1","Name":"Default Contest","Length":"","Start":"","Speed":"2:30","IsDefaultValue":"true"})");
  EXPECT_EQ(settings[0]["DeletedAt"], nullptr);
  EXPECT_NE(station.output().find("eventName: Sample Event dbFilePath: Sample Event.zdb\n"),
            std::string::npos);

  // Creating onto an existing file is refused: nothing is added to it.
  EXPECT_EQ(station.get("/api/eventFile/create").body,
            R"({"Err":"the event file Sample Event.zdb exists already: open it, or create the )"
            R"(event under another name","Outcome":"eventFileExists","Result":false})");
  EXPECT_EQ(station.get("/api/settings/crud").json()["settings"].size(), 2u);

  std::string event = R"({"IP":"127.0.0.1","Signed":false})";
  EXPECT_EQ(
      station.get("/api/eventFile/create?Name=Marathon&Category=Event&Value=" + encode(event)).body,
      R"({"Result":true})");
  auto marathon = station.get("/api/settings/crud?Category=Event").json()["settings"];
  ASSERT_EQ(marathon.size(), 1u);
  EXPECT_EQ(marathon[0]["Value"], event);
  EXPECT_EQ(station.get("/api/settings/all").body, R"({"Result":true,"Setting":[]})");
  EXPECT_EQ(station.send("PATCH", "/api/settings/crud").body,
            R"({"Err":"Settings error","Result":false})");

  EXPECT_EQ(station.get("/api/eventFile/open").body,
            R"({"Err":"file  does not exist","Result":false})");
  EXPECT_EQ(station.get("/api/eventFile/open?DbFilePath=nope.zdb").body,
            R"({"Err":"file nope.zdb does not exist","Result":false})");
  EXPECT_EQ(station.get("/api/eventFile/open?DbFilePath=" + encode("Sample Event.zdb")).body,
            R"({"Result":true})");
  EXPECT_EQ(station.get("/api/settings/crud").json()["settings"].size(), 2u);

  // Closing switches to the scratch database: the check passes, the
  // database's own message answers.
  EXPECT_EQ(station.get("/api/eventFile/close").body, R"({"Result":true})");
  EXPECT_TRUE(fs::exists(station.folder() / "testDb.zdb"));
  EXPECT_EQ(station.get("/api/eventFile/current").body, noneOpen);
  EXPECT_EQ(station.get("/api/settings/crud").body,
            R"({"Err":"no such table: settings","Result":false})");

  // The listing: non-empty files ending exactly in .zdb, sorted by name.
  std::ofstream(station.folder() / "new.zdb");
  fs::create_directory(station.folder() / "x.zdb");
  std::ofstream(station.folder() / "a.ZDB") << "x";
  std::ofstream(station.folder() / "b.zdb.bak") << "x";
  auto files = station.get("/api/eventFile/files").json();
  EXPECT_EQ(files["Result"], true);
  EXPECT_EQ(fs::path(files["dir"].get<std::string>()), fs::canonical(station.folder()));
  std::vector<std::string> names;
  for (const auto& f : files["files"]) {
    names.push_back(f["fileName"]);
    EXPECT_GT(f["fileSize"].get<int64_t>(), 0);
    EXPECT_EQ(f["modTime"].get<std::string>().size() >= 20, true);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Marathon.zdb", "Sample Event.zdb"}));
}

TEST(EventFiles, AFailedOpenLeavesTheOpenEventAsItWas) {
  Station station;
  // With none open, a failed create leaves none open.
  auto answer = station.get("/api/eventFile/create?DbFilePath=" + encode("no/such/folder/x.zdb"));
  EXPECT_EQ(answer.body, R"({"Err":"unable to open database file","Result":false})");
  EXPECT_NE(station.output().find("failed to connect data base"), std::string::npos);
  EXPECT_EQ(station.get("/api/settings/crud").json()["Result"], false);

  ASSERT_EQ(station.get("/api/eventFile/create?Name=Marathon").body, R"({"Result":true})");
  ASSERT_EQ(station.send("POST", "/api/participant/crud", R"({"Bib":"A001"})").json()["Result"],
            true);
  const std::string stillOpen = R"({"DbPath":"Marathon.zdb","Result":true})";
  // A file that is no database is refused, left as it was, and the event
  // open before stays open for the desks.
  std::ofstream(station.folder() / "text.zdb") << "not a database at all, just some text";
  EXPECT_EQ(station.get("/api/eventFile/open?DbFilePath=text.zdb").body,
            R"({"Err":"file is not a database","Result":false})");
  EXPECT_EQ(readFile(station.folder() / "text.zdb"), "not a database at all, just some text");
  EXPECT_EQ(station.get("/api/eventFile/current").body, stillOpen);
  EXPECT_EQ(station.get("/api/participant/count").json()["TotalCount"], 1);
  EXPECT_EQ(station.get("/api/eventFile/create?DbFilePath=" + encode("no/such/folder/x.zdb"))
                .json()["Result"],
            false);
  EXPECT_EQ(station.get("/api/eventFile/current").body, stillOpen);

  // Only NAME.zdb makes an event file: never the configuration or the
  // program.
  std::ofstream(station.folder() / "tessaform.conf", std::ios::app) << "# kept\n";
  const std::string conf = readFile(station.folder() / "tessaform.conf");
  for (const char* path : {"tessaform.conf", "tessaform", "notes.txt", "x.zdb.", "CON.zdb"}) {
    EXPECT_EQ(station.get("/api/eventFile/create?DbFilePath=" + encode(path)).json()["Result"],
              false)
        << path;
    EXPECT_EQ(station.get("/api/eventFile/open?DbFilePath=" + encode(path)).json()["Result"], false)
        << path;
  }
  EXPECT_EQ(readFile(station.folder() / "tessaform.conf"), conf);
  EXPECT_EQ(station.get("/api/eventFile/current").body, stillOpen);
}

// init_db answers with "message" instead of Result and Err, either true or the reason as text.
TEST(EventFiles, InitDbVersionAndAddresses) {
  Station station;
  EXPECT_EQ(station.get("/api/init_db").body, R"({"message":"no section dbPath"})");
  // Even the call without dbPath leaves a usable database behind: the settings table is there and
  // has no rows, whereas the scratch database has no such table.
  EXPECT_EQ(station.get("/api/settings/crud").body, R"({"Result":true,"settings":[]})");
  EXPECT_EQ(station.get("/api/init_db?dbPath=one.zdb").body, R"({"message":true})");
  EXPECT_EQ(station.get("/api/init_db?dbPath=" + encode("missing/one.zdb")).body,
            R"({"message":"unable to open database file"})");

  // The four lines cover blanks around "=", a plain pair, a line without "=" that is skipped, and
  // an empty key that is kept. The temporary stream closes at the end of the statement, so the
  // text is on disk before the request.
  std::ofstream(station.folder() / "dist/assets/buildInfo.txt")
      << "version = 1.2.3\r\ndate=2024\r\nnoequals\r\n=empty\r\n";
  EXPECT_EQ(station.get("/api/eventFile/version").body,
            R"({"Result":true,"version":{"":"empty","date":"2024","version":"1.2.3"}})");
  fs::remove(station.folder() / "dist/assets/buildInfo.txt");
  auto missing = station.get("/api/eventFile/version");
  // This failure is plain text with status 500, not the usual JSON with Result false.
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, "无法读取buildInfo.txt文件");
  EXPECT_EQ(missing.headers.find("Content-Type")->second, "text/plain; charset=utf-8");

  auto names = station.get("/api/eventFile/name").json();
  EXPECT_EQ(names["Result"], true);
  if (names["IpInfo"].is_array())
    for (const auto& info : names["IpInfo"]) {
      std::string address = info["Value"];
      // A colon would mean an IPv6 address; the list is to hold IPv4 addresses alone.
      EXPECT_EQ(address.find(':'), std::string::npos) << address;
      // rfind with position 0 tests the start of the string, so this rules out loopback addresses.
      EXPECT_NE(address.rfind("127.", 0), 0u) << address;
    }
}

// The create call takes IDs 1 and 2, so the posted row gets ID 3, which the later steps use.
TEST(Settings, CrudOverHttp) {
  Station station;
  station.get("/api/eventFile/create");
  // The keys are sent in lower case and still fill Name, Category and Value.
  auto posted =
      station
          .send("POST", "/api/settings/crud", R"({"name":"Ticket","category":"Print","value":"v"})")
          .json();
  EXPECT_EQ(posted["Result"], true);
  EXPECT_EQ(posted["settings"][0]["ID"], 3);
  EXPECT_EQ(posted["settings"][0]["Name"], "Ticket");

  // An empty Value is not written: the stored "v" stays while UpdatedAt moves on. The answer
  // repeats the sent record, not the stored row, so its CreatedAt is the zero time.
  auto put = station.send("PUT", "/api/settings/crud", R"({"ID":3,"Value":""})").json();
  EXPECT_EQ(put["settings"][0]["CreatedAt"], "0001-01-01T00:00:00Z");
  auto after = station.get("/api/settings/crud?ID=3").json()["settings"][0];
  EXPECT_EQ(after["Value"], "v");
  EXPECT_NE(after["UpdatedAt"], posted["settings"][0]["UpdatedAt"]);

  // The event row of a file created without Category "Event" is shared too.
  EXPECT_EQ(station.get("/api/settings/all").json()["Setting"].size(), 2u);
  // Without a condition the DELETE would hit the whole table, so it is refused.
  EXPECT_EQ(station.send("DELETE", "/api/settings/crud").body,
            R"({"Err":"WHERE conditions required","Result":false})");
  // A delete answers with null for settings, a query without matches with an empty list.
  EXPECT_EQ(station.send("DELETE", "/api/settings/crud?Name=" + encode("Default Contest")).body,
            R"({"Result":true,"settings":null})");
  EXPECT_EQ(station.get("/api/settings/crud?Name=" + encode("Default Contest")).body,
            R"({"Result":true,"settings":[]})");
  EXPECT_EQ(station.send("PATCH", "/api/settings/crud").body,
            R"({"Err":"Settings error","Result":false})");
  // An empty body is reported as EOF, the reader's own message.
  EXPECT_EQ(station.send("POST", "/api/settings/crud").body, R"({"Err":"EOF","Result":false})");
  auto notJson = station.send("POST", "/api/settings/crud", "{name:", "application/json").json();
  EXPECT_EQ(notJson["Result"], false);
  auto wrongType = station.send("PUT", "/api/settings/crud", R"({"ID":"3"})").json();
  EXPECT_EQ(wrongType["Result"], false);
  // Decoded, the name is x' OR 1=1--. Pasted into the SQL it would match the rows still stored;
  // the empty result shows that it is compared as a plain value.
  EXPECT_EQ(station.get("/api/settings/crud?Name=x%27%20OR%201=1--").body,
            R"({"Result":true,"settings":[]})");
}

TEST(RequestLog, AppendsOneLinePerRequestOverRuns) {
  TempDir keep;
  fs::path log;
  {
    Station station;
    station.get("/api?addNum=1");
    station.get("/nowhere");
    log = station.folder() / "logs/output.log";
    // Each line is written just after its answer.
    EXPECT_TRUE(
        test::eventually([&] { return readFile(log).find("/nowhere") != std::string::npos; }));
    fs::copy_file(log, keep.path() / "output.log");
  }
  std::string text = readFile(keep.path() / "output.log");
  EXPECT_NE(text.find("| 404 |"), std::string::npos);
  EXPECT_NE(text.find("GET     \"/nowhere\""), std::string::npos);
  // Start-up probe request plus the two above.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

#ifndef _WIN32
// The log's lines are written a moment after their requests; a station
// asked to stop writes the last ones before it ends.
TEST(RequestLog, AStationAskedToStopWritesItsLastLines) {
  Station station;
  station.get("/api?addNum=1");
  station.get("/the-last-request");
  ASSERT_EQ(::kill(static_cast<pid_t>(station.pid()), SIGTERM), 0);
  EXPECT_EQ(station.waitExit(std::chrono::seconds(20)), 0);
  EXPECT_NE(readFile(station.folder() / "logs/output.log").find("\"/the-last-request\""),
            std::string::npos);
}
#endif

TEST(HostsFile, EntryIsAddedOnceOutsideDevelopment) {
  TempDir hosts;
  fs::path file = hosts.path() / "hosts";
  std::ofstream(file, std::ios::binary) << "127.0.0.1 localhost";
#ifdef _WIN32
  const std::string added = "127.0.0.1 localhost\r\n127.0.0.1 tessaform.race\r\n";
#else
  const std::string added = "127.0.0.1 localhost\n127.0.0.1 tessaform.race\n";
#endif
  std::string config = "frontend_host = tessaform.race\nhosts_file = " + file.string() + "\n";
  if (runningUnderWine()) {
    // Wine's ipconfig knows no /flushdns, so the flush after the entry fails
    // there and ends the process, as a failed flush does on Windows.
    Station flushing({.env = {},
                      .development = false,
                      .args = {},
                      .config = config,
                      .waitReady = false,
                      .startIn = {},
                      .prepare = {}});
    EXPECT_EQ(flushing.waitExit(std::chrono::seconds(10)), 1);
    EXPECT_NE(flushing.output().find("Failed to flush DNS cache: "), std::string::npos);
    // Wine's firewall keeps no rules: the station says that it could not
    // check them, and what an administrator runs to add them.
    EXPECT_NE(flushing.output().find("Firewall: the inbound rule \"Tessaform API (TCP "),
              std::string::npos)
        << flushing.output();
    EXPECT_NE(flushing.output().find("netsh advfirewall firewall add rule name=\"Tessaform ping "
                                     "(ICMPv4 echo)\" dir=in action=allow protocol=icmpv4:8,any"),
              std::string::npos);
  } else {
    Station station({.env = {},
                     .development = false,
                     .args = {},
                     .config = config,
                     .waitReady = true,
                     .startIn = {},
                     .prepare = {}});
  }
  EXPECT_EQ(readFile(file), added);
  {
    Station station({.env = {{"ENVIRONMENT", "Development"}},
                     .development = false,
                     .args = {},
                     .config = config,
                     .waitReady = true,
                     .startIn = {},
                     .prepare = {}});
  }
  EXPECT_EQ(readFile(file), added);
  // A hosts file that cannot be written ends the process with the reason.
  std::string unwritable =
      "frontend_host = other.race\nhosts_file = " + (hosts.path() / "no/such/hosts").string() +
      "\n";
  Station failing({.env = {},
                   .development = false,
                   .args = {},
                   .config = unwritable,
                   .waitReady = false,
                   .startIn = {},
                   .prepare = {}});
  EXPECT_EQ(failing.waitExit(std::chrono::seconds(10)), 1);
  EXPECT_NE(failing.output().find("Failed to add entry to hosts file: "), std::string::npos);
  EXPECT_NE(failing.output().find("Run the station as administrator once"), std::string::npos);
}

}  // namespace
}  // namespace tf::test
