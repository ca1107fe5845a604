// Times of the timing devices, which are read in the zone Asia/Shanghai: the
// zone comes from the system's zone database, or is a fixed zone eight hours
// east of UTC when the database has no entry for it.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"
#include "util/time.h"

namespace tf {

// Reads the zone database from the text files in `folder` instead of the
// system's database (Windows has none). Called at start, before any zone is
// looked up.
void useZoneDatabaseFolder(const std::string& folder);

// The zone, looked up once for a batch of times.
class ShanghaiZone {
 public:
  ShanghaiZone();

  // Reads a device's read time, YYYY-MM-DD_hh:mm:ss.mmm (the hour of one
  // or two digits, exactly three digits of milliseconds), as a wall-clock
  // time in the zone. The error names the text and what could not be read.
  Result<Time> parseReadTime(std::string_view text) const;

  // The wall-clock reading of `local` (its date and time in its own zone),
  // cut to whole milliseconds and taken as a time in the zone.
  Time wallClock(const Time& local) const;

 private:
  Time fromWall(int64_t wallMilliseconds) const;

  const void* zone_;  // the database's zone, or null for the fixed fallback
};

}  // namespace tf
