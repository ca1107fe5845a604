// The event file open last, remembered in a small file of the station folder
// ("last-event.txt", the path as it was given to create or open), so that a
// station restarted on race day (a crash, a power cut, a new day) opens it
// again and the desks can print at once. Closing the event file deliberately
// forgets it.
//
// Used under the request lock, and at start before the API serves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/model_fwd.h"
#include "util/error.h"

namespace tf {
class StationFolder;
}

namespace tf::desk {

inline constexpr const char* kLastEventFile = "last-event.txt";

class LastEvent {
 public:
  explicit LastEvent(std::filesystem::path memo = kLastEventFile) : memo_(std::move(memo)) {}

  // Notes the event file just opened or created.
  Result<void> remember(const std::string& eventFile) const;
  // The station has no event file open by choice: nothing to reopen.
  Result<void> forget() const;
  // The event file noted, if any.
  std::optional<std::string> remembered() const;

  // Opens the event file noted, if there is one, when it is a file the
  // station folder lets an event file be (as when it was opened). Gives the
  // console line that
  // says what happened, none when nothing was noted; a file that cannot be
  // opened leaves the model as it was (no event file open) and stays noted,
  // as a drive may come back.
  std::optional<std::string> reopen(Model& m, const StationFolder& folder) const;

 private:
  std::filesystem::path memo_;
};

}  // namespace tf::desk
