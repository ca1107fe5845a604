#include "desk/last_event.h"

#include <system_error>

#include "desk/event_file_name.h"
#include "model/model.h"
#include "util/files.h"
#include "util/station_folder.h"
#include "util/strings.h"
#include "util/utf8_path.h"

namespace tf::desk {

namespace fs = std::filesystem;

namespace {

// A path longer than this is no path this station wrote.
constexpr uintmax_t kLongestMemo = 32 * 1024;

}  // namespace

Result<void> LastEvent::remember(const std::string& eventFile) const {
  return replaceFile(memo_, eventFile + "\n",
                     fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read);
}

Result<void> LastEvent::forget() const {
  std::error_code ec;
  fs::remove(memo_, ec);
  if (ec) return fail("cannot remove " + textOf(memo_) + ": " + ec.message());
  return {};
}

std::optional<std::string> LastEvent::remembered() const {
  std::error_code ec;
  const auto size = fs::file_size(memo_, ec);
  if (ec || size > kLongestMemo) return std::nullopt;
  auto text = readWholeFile(memo_);
  if (!text) return std::nullopt;
  std::string path(trim(*text));
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> LastEvent::reopen(Model& m, const StationFolder& folder) const {
  auto path = remembered();
  if (!path) return std::nullopt;
  const std::string notReopened = "The event file open last, " + *path + ", was not reopened: ";
  // The rule of its name and of the station folder, as when it was opened:
  // a link planted since then leads nowhere outside the folder.
  if (auto wrong = NotAnEventFile(folder, *path)) return notReopened + *wrong;
  std::error_code ec;
  if (!fs::is_regular_file(pathOf(*path), ec)) return notReopened + "it is not there";
  if (auto opened = m.InitDB(*path); !opened) return notReopened + opened.error().message;
  return "Event file reopened: " + *path;
}

}  // namespace tf::desk
