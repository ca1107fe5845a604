// The pick-up ticket: the image dist/img/BIB.jpg of the station folder,
// printed by the configured ticket printer program. The program is started
// directly (no shell) with the image's full path as its one argument, its
// output discarded, and waited for within the configured time limit.
#pragma once

#include <filesystem>
#include <string_view>

#include "desk/station_config.h"
#include "util/error.h"

namespace tf::desk {

// The full path of the ticket image of a bib (already upper-cased). A bib
// that is no single file-name part (it holds "/", "\" or a NUL byte) names
// no image.
Result<std::filesystem::path> ticketImagePath(std::string_view bib);

// Prints the ticket of the bib. Fails when the bib names no image, the
// program cannot be started, ends with a failure status, or outlives the
// time limit (it is then stopped).
Result<void> printTicket(const StationConfig& station, std::string_view bib);

}  // namespace tf::desk
