// File resources end to end: files kept in the event file, the two uploads,
// the event-file download, and the confinement of request paths to the
// station folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/program_files.h"
#include "support/host_system.h"
#include "support/station.h"
#include "util/codec.h"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened gives an empty string, so a comparison with "" would not tell a
// missing file from an empty one. Binary mode keeps line ends unchanged on Windows.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// the next request asks for the file. An existing file is replaced.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string header(const Answer& answer, const std::string& name) {
  auto it = answer.headers.find(name);
  return it == answer.headers.end() ? "" : it->second;
}

// Puts a plain field ahead of the file, so the station has to pick the part by name, not by
// position. The boundary XyZ must match the one in upload(), must not occur in the payload, and
// the file name goes in without escaping.
std::string multipart(const std::string& field, const std::string& filename,
                      const std::string& bytes) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"" +
         field + "\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--XyZ--\r\n";
}

// The query is either empty or starts with its own question mark, unlike the one passed to crud().
Answer upload(const Station& station, const std::string& query, const std::string& body) {
  return station.send("POST", "/api/fileResource/upload" + query, body,
                      "multipart/form-data; boundary=XyZ");
}

// How many live file resources the station holds.
size_t fileCount(const Station& station) {
  return station.get("/api/fileResource/all").json()["FileResource"].size();
}

// Each test starts with a new station and an empty event file named Marathon. A failed ASSERT in
// SetUp keeps the test body from running.
class FileResources : public ::testing::Test {
 protected:
  Station station;
  fs::path folder() const { return station.folder(); }
  void SetUp() override {
    ASSERT_EQ(station.get("/api/eventFile/create?Name=Marathon").body, R"({"Result":true})");
  }
  json crud(const std::string& method, const std::string& query) {
    return station.send(method, "/api/fileResource/crud?" + query).json();
  }
};

// One scenario on three rows. They are stored in the order logo, big, map and so get the IDs 1, 2
// and 3, which the later steps rely on.
TEST_F(FileResources, StoreListChangeWriteOutAndDelete) {
  // The two listings differ when empty: this one has the key FileResources with null, the other
  // FileResource with an empty array.
  EXPECT_EQ(station.get("/api/fileResource/crud").body, R"({"FileResources":null,"Result":true})");
  EXPECT_EQ(station.get("/api/fileResource/all").body, R"({"FileResource":[],"Result":true})");

  writeBytes(folder() / "logo.png", "0123456789");
  // FilePath names the file to read, relative to the station folder; FileName is the name kept in
  // the row. They are changed independently further down.
  auto stored = crud("POST", "Name=logo&Category=Ticket&FileName=logo.png&FilePath=logo.png");
  ASSERT_EQ(stored["Result"], true) << stored;
  // The answer carries the contents in base64, not as a path.
  EXPECT_EQ(stored["FileResources"][0]["FileBody"], base64Encode("0123456789"));
  // A large second file, so that deleting it shows in the file's size.
  writeBytes(folder() / "big.bin", std::string(4 << 20, 'x'));
  ASSERT_EQ(crud("POST", "Name=big&Category=Ticket&FileName=big.bin&FilePath=big.bin")["Result"],
            true);
  writeBytes(folder() / "map.png", "map");
  ASSERT_EQ(crud("POST", "Name=map&Category=Map&FileName=map.png&FilePath=map.png")["Result"],
            true);

  // Conditions in one query are joined with "and": ID 2 is the row big, so ID=2&Name=logo finds
  // nothing. A query without conditions gives all rows.
  struct Case {
    std::string query;
    std::vector<std::string> names;  // of the rows answered
  } cases[] = {
      {"Name=logo", {"logo"}}, {"Category=Ticket", {"logo", "big"}}, {"ID=2", {"big"}},
      {"ID=2&Name=logo", {}},  {"", {"logo", "big", "map"}},
  };
  for (const auto& c : cases) {
    auto got = crud("GET", c.query);
    ASSERT_EQ(got["Result"], true) << c.query;
    // Names are gathered in a vector, so the order of the rows counts as well as their number.
    std::vector<std::string> names;
    for (const auto& row : got["FileResources"]) names.push_back(row["Name"]);
    EXPECT_EQ(names, c.names) << c.query;
  }

  // Written out only with readOutFile exactly "True".
  fs::remove(folder() / "logo.png");
  // First the lower-case spelling, which must leave the removed file missing; the next request
  // then brings it back from the stored contents.
  crud("GET", "Name=logo&readOutFile=true");
  EXPECT_FALSE(fs::exists(folder() / "logo.png"));
  crud("GET", "Name=logo&readOutFile=True");
  EXPECT_EQ(readBytes(folder() / "logo.png"), "0123456789");

  auto changed = crud("PUT", "ID=1&Field=Description&Value=new");
  EXPECT_EQ(changed["FileResources"][0]["Description"], "new") << changed;
  // Reads the row again, as the answer to the change alone would not prove that the value was
  // stored.
  EXPECT_EQ(crud("GET", "ID=1")["FileResources"][0]["Description"], "new");
  // Another row still has its empty description, so the change was limited to the given ID.
  EXPECT_EQ(crud("GET", "ID=3")["FileResources"][0]["Description"], "");
  // The column name file_name is accepted for Field just like the record's own key, such as
  // Description above.
  EXPECT_EQ(crud("PUT", "ID=1&Field=file_name&Value=logo2.png")["Result"], true);
  EXPECT_EQ(crud("GET", "ID=1")["FileResources"][0]["FileName"], "logo2.png");

  // An empty err means that the text is not compared here. DELETE without conditions is refused,
  // so a request with its query lost cannot empty the table.
  struct Refusal {
    std::string method, query, err;
  } refusals[] = {
      {"PUT", "ID=1&Field=Nonsense&Value=x", "no such column: Nonsense"},
      {"DELETE", "", "WHERE conditions required"},
      {"PATCH", "Name=logo", "Settings error"},
      {"POST", "Name=again&FileName=map.png&FilePath=big.bin", ""},  // the unique name
      {"POST", "Name=none&FileName=none&FilePath=no-such-file", ""},
  };
  for (const auto& r : refusals) {
    auto got = crud(r.method, r.query);
    EXPECT_EQ(got["Result"], false) << r.query;
    if (!r.err.empty()) {
      EXPECT_EQ(got["Err"], r.err);
    }
  }
  // The name map.png is still held by row 3, so the same request fails again, and the message must
  // name the column that has to be unique.
  EXPECT_NE(
      crud("POST", "Name=again&FileName=map.png&FilePath=big.bin")["Err"].get<std::string>().find(
          "file_resources.file_name"),
      std::string::npos);
  EXPECT_NE(station.output().find("read file wrong"), std::string::npos);

  // SQLite normally keeps the pages of deleted rows in the file for later use, so the file shrinks
  // only if the delete also compacts it. The big row had 4 MiB; requiring a loss of more than 3
  // MiB leaves room for other changes in size.
  auto before = fs::file_size(folder() / "Marathon.zdb");
  // Both Ticket rows, logo and big, match and go in one request.
  EXPECT_EQ(crud("DELETE", "Category=Ticket"),
            json::parse(R"({"FileResources":null,"Result":true})"));
  EXPECT_LT(fs::file_size(folder() / "Marathon.zdb"), before - (3 << 20));
  auto left = crud("GET", "");
  ASSERT_EQ(left["FileResources"].size(), 1u);
  EXPECT_EQ(left["FileResources"][0]["Name"], "map");
}

TEST_F(FileResources, Uploads) {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  EXPECT_EQ(upload(station, "", multipart("File", "C:\\images\\ticket.jpg", bytes)).body,
            R"({"Result":true})");
  EXPECT_EQ(readBytes(folder() / "ticket.jpg"), bytes);
  fs::create_directories(folder() / "dist" / "img");
  EXPECT_EQ(upload(station, "?TargetPath=dist/img/t.png", multipart("File", "x", "tt")).body,
            R"({"Result":true})");
  EXPECT_EQ(readBytes(folder() / "dist" / "img" / "t.png"), "tt");
  // The folder of the station's programs takes nothing, in any spelling.
  fs::create_directories(folder() / "dist" / "assets");
  for (const char* target : {"dist/assets/t.png", "DIST/ASSETS/t.png", "dist\\assets\\t.png"})
    EXPECT_EQ(
        upload(station, std::string("?TargetPath=") + encode(target), multipart("File", "x", "tt"))
            .json()["Result"],
        false)
        << target;
  EXPECT_FALSE(fs::exists(folder() / "dist" / "assets" / "t.png"));

  struct Case {
    std::string query, body, contentType, err;
  } cases[] = {
      {"", multipart("Other", "a.bin", "a"), "multipart/form-data; boundary=XyZ",
       "http: no such file"},
      {"", "{}", "application/json", "request Content-Type isn't multipart/form-data"},
      {"?TargetPath=no/such/folder/x", multipart("File", "a.bin", "a"),
       "multipart/form-data; boundary=XyZ", ""},
  };
  for (const auto& c : cases) {
    auto got = station.send("POST", "/api/fileResource/upload" + c.query, c.body, c.contentType);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.json()["Result"], false) << got.body;
    if (!c.err.empty()) {
      EXPECT_EQ(got.json()["Err"], c.err);
    }
  }

  std::string abc = R"({"IMAGE":"data:image/png;base64,YWJj"})";
  EXPECT_EQ(
      station.send("POST", "/api/fileResource/uploadBase64?TargetPath=abc.png&Bib=A001", abc).body,
      R"({"Result":true})");
  EXPECT_EQ(readBytes(folder() / "abc.png"), "abc");
  EXPECT_NE(station.output().find("A001"), std::string::npos);

  struct Base64Case {
    std::string query, body;
    int status;
    std::string errStart;
  } base64Cases[] = {
      {"?TargetPath=x.png", R"({"image":"YWJj"})", 200, "the image is not a data address"},
      {"?TargetPath=x.png", R"({"image":"data:,YW*j"})", 200, "illegal base64 data at input byte"},
      {"?TargetPath=x.png", R"({"image":"data:,YWJ"})", 200, "illegal base64 data at input byte"},
      {"?TargetPath=x.png", "not json", 400, ""},
      {"?TargetPath=x.png", R"({"image":5})", 400, ""},
      {"", R"({"image":"data:,YWJj"})", 200, ""},
  };
  for (const auto& c : base64Cases) {
    auto got = station.send("POST", "/api/fileResource/uploadBase64" + c.query, c.body);
    EXPECT_EQ(got.status, c.status) << c.body;
    EXPECT_EQ(got.json()["Result"], false) << got.body;
    EXPECT_EQ(got.json()["Err"].get<std::string>().rfind(c.errStart, 0), 0u) << got.body;
  }
  EXPECT_FALSE(fs::exists(folder() / "x.png"));
}

// Paths from requests stay inside the station folder: nothing outside is
// read, written or replaced, and the station's program files are kept.
TEST_F(FileResources, PathsLeadingOutAreRefused) {
  TempDir outside;
  writeBytes(outside.path() / "secret.txt", "secret");
  std::error_code linkRefused = plantFolderLink(outside.path(), folder() / "link");
  writeBytes(folder() / "tessaform.conf", "# kept\n");

  std::vector<std::string> escapes = {
      (outside.path() / "secret.txt").string(),
      "../secret.txt",
      "sub/../../secret.txt",
      "..\\secret.txt",
      "C:\\Windows\\win.ini",
  };
  if (!linkRefused) escapes.push_back("link/secret.txt");
  for (const auto& path : escapes) {
    auto stored = crud("POST", "Name=n&FileName=n&FilePath=" + encode(path));
    EXPECT_EQ(stored["Result"], false) << path;
    auto uploaded = upload(station, "?TargetPath=" + encode(path), multipart("File", "a", "evil"));
    EXPECT_EQ(uploaded.json()["Result"], false) << path;
    auto decoded = station.send("POST", "/api/fileResource/uploadBase64?TargetPath=" + encode(path),
                                R"({"image":"data:,ZXZpbA=="})");
    EXPECT_EQ(decoded.json()["Result"], false) << path;
  }
  EXPECT_EQ(fileCount(station), 0u);
  EXPECT_EQ(readBytes(outside.path() / "secret.txt"), "secret");

  // A file name that leads out is not written by readOutFile.
  writeBytes(folder() / "a.png", "a");
  ASSERT_EQ(crud("POST", "Name=a&FileName=a.png&FilePath=a.png")["Result"], true);
  const std::string leadingOut = linkRefused ? "../secret.txt" : "link/secret.txt";
  ASSERT_EQ(crud("PUT", "ID=1&Field=FileName&Value=" + encode(leadingOut))["Result"], true);
  EXPECT_EQ(crud("GET", "readOutFile=True")["Result"], false);
  EXPECT_EQ(readBytes(outside.path() / "secret.txt"), "secret");

  // Names with NUL bytes and the program files.
  EXPECT_EQ(upload(station, "?TargetPath=a%00b", multipart("File", "a", "x")).json()["Result"],
            false);
  // The program files in every spelling Windows takes for them, and the open
  // event file with the files SQLite keeps beside it.
  const std::string program = platform::defaultPrinterProgram();
  std::string shouted = program;
  for (auto& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string own :
       {std::string("tessaform.conf"), std::string("TESSAFORM.CONF"), std::string("Tessaform.Conf"),
        std::string("tessaform.conf."), std::string("tessaform.conf "), std::string("TESSAF~1.CON"),
        std::string("tessaform.conf::$DATA"), program, shouted, program + ".",
        std::string("Marathon.zdb"), std::string("Marathon.zdb-wal")}) {
    auto got = upload(station, "?TargetPath=" + encode(own), multipart("File", "a", "evil"));
    EXPECT_EQ(got.json()["Result"], false) << own << " " << got.body;
    auto decoded = station.send("POST", "/api/fileResource/uploadBase64?TargetPath=" + encode(own),
                                R"({"image":"data:,ZXZpbA=="})");
    EXPECT_EQ(decoded.json()["Result"], false) << own << " " << decoded.body;
  }
  EXPECT_EQ(readBytes(folder() / "tessaform.conf"), "# kept\n");
  ASSERT_EQ(crud("PUT", "ID=1&Field=FileName&Value=Marathon.zdb")["Result"], true);
  EXPECT_EQ(crud("GET", "readOutFile=True")["Result"], false);
  // The event still reads.
  EXPECT_EQ(crud("GET", "")["Result"], true);
  // Uploads leave no spooled files behind.
  for (const auto& entry : fs::directory_iterator(folder()))
    EXPECT_EQ(entry.path().filename().string().rfind(".upload-", 0), std::string::npos);

  if (linkRefused) GTEST_SKIP() << "no link could be planted: " << linkRefused.message();
}

// The event files, the event-file download and the workbook import take a
// path inside the station folder only where it stays inside: a link (on
// Windows a junction or a symbolic link) leading out is refused as a ".."
// step is, and nothing outside is created or read.
TEST_F(FileResources, EventFilesDownloadsAndImportsRefuseLinksLeadingOut) {
  TempDir outside;
  writeBytes(outside.path() / "secret.zdb", readBytes(folder() / "Marathon.zdb"));
  writeBytes(outside.path() / "names.xlsx", "not read");
  ASSERT_FALSE(plantFolderLink(outside.path(), folder() / "out"));
  for (const char* query :
       {"create?DbFilePath=out%2FRace.zdb", "open?DbFilePath=out%2Fsecret.zdb"}) {
    auto got = station.get(std::string("/api/eventFile/") + query);
    EXPECT_EQ(got.json()["Result"], false) << query << " " << got.body;
    EXPECT_NE(got.body.find("leads out of the station folder"), std::string::npos) << got.body;
  }
  EXPECT_EQ(
      station.get("/api/eventFile/open?DbFilePath=" + encode("out\\secret.zdb")).json()["Result"],
      false);
  EXPECT_EQ(station.get("/api/init_db?dbPath=" + encode("out/Race.zdb")).json()["message"],
            "the file path \"out/Race.zdb\" leads out of the station folder");
  EXPECT_FALSE(fs::exists(outside.path() / "Race.zdb"));
  EXPECT_EQ(station.get("/api/eventFile/current").json()["DbPath"], "Marathon.zdb");

  auto imported =
      station.get("/api/participant/readFromFileTemp?fileUrl=" + encode("out/names.xlsx"));
  EXPECT_EQ(imported.json()["Result"], false) << imported.body;
  EXPECT_NE(imported.body.find("leads out of the station folder"), std::string::npos)
      << imported.body;
}

// A link planted in the station folder under an event file's name sends
// nothing from outside the folder.
TEST_F(FileResources, TheEventFileDownloadFollowsNoLinkOut) {
  TempDir outside;
  // An event file of its own, which would open if the link were followed.
  writeBytes(outside.path() / "secret.zdb", readBytes(folder() / "Marathon.zdb"));
  std::error_code linkRefused = plantFileLink(outside.path() / "secret.zdb", folder() / "Out.zdb");
  if (linkRefused) GTEST_SKIP() << "no symbolic link could be planted: " << linkRefused.message();
  auto got = station.get("/api/fileResource/downloadZdb?fileName=Out&returnType=file");
  EXPECT_EQ(got.status, 404);
  EXPECT_EQ(got.body, "404 page not found");
  // Nor is it opened as an event file.
  EXPECT_EQ(station.get("/api/eventFile/open?DbFilePath=Out.zdb").json()["Result"], false);
  // The open event file still downloads.
  EXPECT_EQ(station.get("/api/fileResource/downloadZdb?fileName=Marathon&returnType=file").status,
            200);
}

// A base64 upload reads its body without building it: values other than
// the image, however deeply nested, are passed over, and an image that is
// no text is refused.
TEST_F(FileResources, ABase64UploadPassesOverWhatItDoesNotRead) {
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  struct Case {
    std::string body;
    int status;
    std::string answer;  // empty: Result false
  } cases[] = {
      {R"({"other":)" + deep + R"(,"image":"data:,YWJj"})", 200, R"({"Result":true})"},
      {R"({"image":"data:,YWJj","other":{"image":)" + deep + "}}", 200, R"({"Result":true})"},
      {R"({"image":)" + deep + "}", 400, ""},
      {deep, 400, ""},
      {R"({"image":null})", 200, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder() / "deep.png");
    auto got = station.send("POST", "/api/fileResource/uploadBase64?TargetPath=deep.png", c.body);
    EXPECT_EQ(got.status, c.status) << c.body.substr(0, 40);
    if (c.answer.empty())
      EXPECT_EQ(got.json()["Result"], false) << got.body.substr(0, 200);
    else
      EXPECT_EQ(got.body, c.answer);
  }
  EXPECT_EQ(readBytes(folder() / "deep.png"), "");
}

TEST_F(FileResources, EventFileDownloadHoldsEveryAcknowledgedWrite) {
  ASSERT_EQ(station.send("POST", "/api/participant/crud", R"({"Bib":"A001"})").json()["Result"],
            true);
  EXPECT_EQ(station.get("/api/fileResource/downloadZdb?fileName=Marathon&returnType=url").body,
            R"({"Result":true,"Url":"./Marathon.zdb"})");
  auto file = station.get("/api/fileResource/downloadZdb?fileName=Marathon&returnType=file");
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(header(file, "Content-Disposition"),
            "attachment;filename=Marathon; filename*=UTF-8''Marathon");

  // The bytes alone, without the log beside them, hold the participant.
  TempDir copy;
  writeBytes(copy.path() / "copy.zdb", file.body);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((copy.path() / "copy.zdb").string().c_str(), &db), SQLITE_OK);
  int count = -1;
  sqlite3_exec(
      db, "SELECT count(*) FROM participant_models",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &count, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(count, 1);

  for (const char* name : {"..%2FMarathon", "a%2Fb", "a%5Cb", "nothing"}) {
    auto got = station.get(std::string("/api/fileResource/downloadZdb?fileName=") + name);
    EXPECT_EQ(got.status, 404) << name;
    EXPECT_EQ(got.body, "404 page not found");
  }
  auto other = station.get("/api/fileResource/downloadZdb?fileName=Marathon&returnType=zip");
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, "");
}

// Uses plain TEST, because the fixture above would create the event file whose absence is examined
// here.
TEST(FileResourcesWithoutEventFile, ListAnswersAClearFailure) {
  Station station;
  auto got = station.get("/api/fileResource/all");
  EXPECT_EQ(got.status, 500);
  EXPECT_EQ(got.json()["Result"], false);
}

}  // namespace
}  // namespace tf::test
