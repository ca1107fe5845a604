#include "api/event_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "api/error_outcome.h"
#include "desk/event_creation.h"
#include "desk/event_file_name.h"
#include "desk/last_event.h"
#include "model/model.h"
#include "platform/network.h"
#include "platform/process.h"
#include "util/console.h"
#include "util/json_text.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf::api {

namespace fs = std::filesystem;

namespace {

Time fileTime(const fs::file_time_type& when) {
  auto system = std::chrono::file_clock::to_sys(when);
  auto since = system.time_since_epoch();
  // Floor instead of a plain cast keeps the remainder from going negative for times before 1970:
  // -1.25 s becomes -2 s and 750,000,000 ns, where a cast would give -1 s and -250,000,000 ns.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return Time::localFromUnix(seconds.count(), static_cast<int32_t>(nanos.count()));
}

// The extension is the text from the last point of the name.
bool hasZdbExtension(const std::string& name) {
  auto dot = name.rfind('.');
  // The comparison is exact and case-sensitive: "race.2.zdb" matches, but "race.ZDB" and
  // "race.zdb.bak" do not.
  return dot != std::string::npos && name.compare(dot, std::string::npos, ".zdb") == 0;
}

// Notes the event file a restarted station opens again; a note that cannot
// be written fails nothing but is said on the console.
void rememberOpened(const std::string& path) {
  if (auto noted = desk::LastEvent().remember(path); !noted)
    console::line("The event file to reopen at the next start was not noted: " +
                  noted.error().message);
}

void forgetOpened() {
  if (auto forgotten = desk::LastEvent().forget(); !forgotten)
    console::line(forgotten.error().message);
}

}  // namespace

void InitDb(http::Context& ctx, const StationFolder& folder) {
  bool given = ctx.hasQuery("dbPath");
  if (auto wrong = desk::NotAnEventFile(folder, ctx.query("dbPath"));
      wrong && !ctx.query("dbPath").empty())
    return ctx.reply(200, http::Envelope().set("message", *wrong));
  auto opened = M.InitDB(ctx.query("dbPath"));
  if (opened && ctx.query("dbPath").empty()) forgetOpened();
  if (opened && !ctx.query("dbPath").empty()) rememberOpened(ctx.query("dbPath"));
  if (!opened)
    ctx.reply(200, http::Envelope().set("message", opened.error().message));
  else if (!given)
    ctx.reply(200, http::Envelope().set("message", "no section dbPath"));
  else
    ctx.reply(200, http::Envelope().set("message", true));
}

void EventFile_create(http::Context& ctx, const StationFolder& folder) {
  std::string name = ctx.query("Name", "Sample Event");
  desk::NewEvent event{name, ctx.query("DbFilePath", name + ".zdb"), ctx.query("Category"),
                       ctx.query("Description"), ctx.query("Value")};
  if (auto wrong = desk::NotAnEventFile(folder, event.DbFilePath))
    return ctx.reply(200, http::Envelope::failure(*wrong));
  if (auto created = desk::CreateNewEvent(M, event); !created) {
    auto answer = http::Envelope::failure(created.error().message);
    setOutcome(answer, created.error().code);
    return ctx.reply(200, answer);
  }
  rememberOpened(event.DbFilePath);
  ctx.reply(200, http::Envelope::ok());
}

void EventFile_open(http::Context& ctx, const StationFolder& folder) {
  std::string path = ctx.query("DbFilePath");
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::status(pathOf(path), ec))) {
    ctx.reply(200, http::Envelope::failure("file " + path + " does not exist"));
    return;
  }
  if (auto wrong = desk::NotAnEventFile(folder, path))
    return ctx.reply(200, http::Envelope::failure(*wrong));
  auto opened = M.InitDB(path);
  if (M.DB) console::line("db: " + M.describeDatabase());
  if (!opened) return ctx.reply(200, http::Envelope::failure(opened.error().message));
  rememberOpened(path);
  ctx.reply(200, http::Envelope::ok());
}

void EventFile_close(http::Context& ctx) {
  auto closed = M.CloseDB();
  // Closed by choice: a restarted station opens nothing.
  forgetOpened();
  if (!closed)
    ctx.reply(200, http::Envelope::failure(closed.error().message));
  else
    ctx.reply(200, http::Envelope::ok());
}

void EventFile_files(http::Context& ctx) {
  auto program = platform::executablePath();
  if (!program) {
    ctx.reply(500, http::Envelope::failure(program.error().message));
    return;
  }
  // The listing covers the directory of the executable, not the working directory, and does not go
  // into subdirectories.
  fs::path dir = pathOf(*program).parent_path();
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // An error during the walk ends the loop and is kept in ec, so the check below rejects the
  // listing instead of answering with a part of it.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) {
    ctx.reply(500, http::Envelope::error("无法读取文件列表"));
    return;
  }
  // Directory iteration has no defined order, so the names are sorted as text, which puts "Z.zdb"
  // before "a.zdb".
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return textOf(a.path().filename()) < textOf(b.path().filename());
  });
  std::string files;
  for (const auto& entry : entries) {
    std::string name = textOf(entry.path().filename());
    // Errors on a single file have their own variable: a file deleted since the walk is left out
    // and the others are still listed. Empty files are left out too.
    std::error_code statError;
    if (entry.is_directory(statError) || !hasZdbExtension(name)) continue;
    auto size = entry.file_size(statError);
    if (statError || size == 0) continue;
    auto modified = entry.last_write_time(statError);
    if (statError) continue;
    files.append(files.empty() ? "[" : ",");
    files.append("{\"fileName\":").append(jsonString(name));
    files.append(",\"fileSize\":");
    appendJsonUint(files, size);
    files.append(",\"modTime\":").append(jsonString(formatRfc3339(fileTime(modified))));
    files.append("}");
  }
  files = files.empty() ? "null" : files + "]";
  ctx.reply(200, http::Envelope::ok().set("dir", textOf(dir)).setJson("files", std::move(files)));
}

void EventFile_current(http::Context& ctx) {
  // The path is reported only while a database is open; otherwise DbPath is an empty string.
  ctx.reply(200, http::Envelope::ok().set("DbPath", M.DB ? M.DbPath : std::string()));
}

void EventFile_version(http::Context& ctx) {
  // The path is relative to the working directory, unlike the event files, which are looked for
  // beside the executable.
  const char* path = "dist/assets/buildInfo.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    console::line(std::string("无法读取buildInfo.txt文件: open ") + path +
                  ": no such file or directory");
    ctx.replyText(500, "无法读取buildInfo.txt文件");
    return;
  }
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::map<std::string, std::string> version;
  for (auto line : split(text, '\n')) {
    if (line.empty()) continue;
    // Only the first '=' separates key and value, so "flags=a=b" gives "flags" the value "a=b".
    // Lines without one are skipped, and a repeated key keeps its last value.
    auto at = line.find('=');
    if (at == std::string_view::npos) continue;
    version[std::string(trim(line.substr(0, at)))] = trim(line.substr(at + 1));
  }
  std::string object = "{";
  for (const auto& [key, value] : version) {
    if (object.size() > 1) object.push_back(',');
    object.append(jsonString(key)).append(":").append(jsonString(value));
  }
  object.push_back('}');
  ctx.reply(200, http::Envelope::ok().setJson("version", std::move(object)));
}

void EventFile_name(http::Context& ctx) {
  // Despite its route name, the handler answers the PC's IPv4 addresses, each with its network
  // interface's name, under "IpInfo".
  auto addresses = platform::listIPv4Addresses(false);
  if (!addresses) {
    console::line(addresses.error().message);
    ctx.reply(200, http::Envelope::failure(addresses.error().message));
    return;
  }
  std::string list;
  for (const auto& a : *addresses) {
    list.append(list.empty() ? "[" : ",");
    list.append("{\"Name\":").append(jsonString(a.interfaceName));
    list.append(",\"Value\":").append(jsonString(a.address)).append("}");
  }
  list = list.empty() ? "null" : list + "]";
  ctx.reply(200, http::Envelope::ok().setJson("IpInfo", std::move(list)));
}

}  // namespace tf::api
