// Event files: create, open and close the event database, list the event
// files beside the program, the front-end's build information and this PC's
// IPv4 addresses.
#pragma once

#include "http/context.h"
#include "util/station_folder.h"

namespace tf::api {

// The event file's path may be full (anywhere on this PC) or relative to the
// station folder, inside which it then must stay (`folder`).
void InitDb(http::Context& ctx, const StationFolder& folder);
void EventFile_create(http::Context& ctx, const StationFolder& folder);
void EventFile_open(http::Context& ctx, const StationFolder& folder);
void EventFile_close(http::Context& ctx);
void EventFile_files(http::Context& ctx);
void EventFile_version(http::Context& ctx);
// GET /api/eventFile/current: the path of the event file that is open, as it
// was given to create or open; empty while none is (before the first one, or
// after a close): {"DbPath": text, "Result": true}. The front-end shows it.
void EventFile_current(http::Context& ctx);
void EventFile_name(http::Context& ctx);

}  // namespace tf::api
