// The participant routes: the spreadsheet template and import, list, lookup (answered by the host
// station on an extension station), create, change, delete and count participants of the open event
// file.
#pragma once

#include "desk/desk_peers.h"
#include "desk/station_config.h"
#include "http/context.h"
#include "util/station_folder.h"

namespace tf::api {

// GET /api/participant/downloadTemplate?returnType=file|url&language=: the
// template workbook, English or ("chinese") Chinese.
void Participant_downloadTemplate(http::Context& ctx);
// GET /api/participant/readFromFileTemp?fileUrl=&mode=: the dry run of an
// import, with the counts it would add and update. fileUrl is a full path or
// one inside the station folder (`folder`).
void Participant_readFromFileTemp(http::Context& ctx, const StationFolder& folder);
// GET /api/participant/readFromFile?fileUrl=&mode=: the import.
void Participant_readFromFile(http::Context& ctx, const StationFolder& folder);
// GET /api/participant/getAll: every live participant and the contest options.
void Participant_getAll(http::Context& ctx);
// GET /api/participant/exportParticipants: an empty answer; the export is
// /api/exportFile/participants.
void Participant_exportParticipants(http::Context& ctx);
// GET /api/participant/deleteAll: removes every participant.
void Participant_deleteAll(http::Context& ctx);
// GET /api/participant/count: counts every row of the table.
void Participant_count(http::Context& ctx);
// GET /api/participant/page?Search=&Offset=0&Limit=50: one page of the
// participants whose bib, name, ID number or chip code contains Search, and
// how many match in all: {"Participants": [...], "Result": true, "Total": n}.
// The front-end's participant list pages through this instead of getAll.
void Participant_page(http::Context& ctx);
// GET /api/participant/host: the participant list replaced by the host
// station's.
void Participant_host(http::Context& ctx, const StationConfig& station, const desk::HostLink& host);
// GET /api/participant/crud?Field=&Value=: the lookup; on an extension
// station the host's /api/distribute/extensionQuery answers it, or, when the
// host does not answer in time, this station's own list. "Source" says
// which: "host", "local" (this is the host) or "localFallback" (with the
// host's failure in "HostErr").
void Participant_get(http::Context& ctx, const StationConfig& station, const desk::HostLink& host);
// POST /api/participant/crud: adds the participant in the body.
void Participant_post(http::Context& ctx);
// PUT /api/participant/crud: changes the participant with the body's ID.
void Participant_put(http::Context& ctx);
// DELETE /api/participant/crud?Field=&Value=: removes the matching rows.
void Participant_delete(http::Context& ctx);

}  // namespace tf::api
