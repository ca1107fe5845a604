// The rule for the names of event files: NAME.zdb, a name that means the same
// file on Windows as it seems to. Create, open and the reopening at start
// all hold a path to it, so that nothing makes a database of the
// configuration, the program or any other file of the station.
#pragma once

#include <optional>
#include <string>

namespace tf {
class StationFolder;
}

namespace tf::desk {

// Why the path cannot be an event file, or nothing when it can.
std::optional<std::string> NotAnEventFile(const std::string& path);

// The same, and then the station folder's rule for files the operator
// names (a relative path stays inside; a link does not lead out).
std::optional<std::string> NotAnEventFile(const StationFolder& folder, const std::string& path);

}  // namespace tf::desk
