// The pick-up desk's routes: listing the pick-up records, the pick-up of a
// runner's kit, the host's side of the station protocol and the extension's.
#pragma once

#include "desk/desk.h"
#include "desk/station_config.h"
#include "desk/station_sync.h"
#include "http/context.h"

namespace tf::api {

// GET /api/distribute/getAll?Num=N: the live pick-up records, oldest first,
// at most N (default all) under "Data".
void DistributeRecords_getAll(http::Context& ctx);

// GET /api/distribute/latest?Num=N: this station's newest pick-ups of the
// open event, newest first, at most N (default 20) under "Data".
void DistributeRecords_latest(http::Context& ctx, const StationConfig& station);

// GET /api/distribute/lastTicket: how the ticket printer did at this run's
// last print: {"Bib": text, "Err": the printer's failure or "", "Printed":
// bool, "Result": true}; Bib is empty before the first print.
void Distribute_lastTicket(http::Context& ctx);

// GET /api/distribute/print?Bib=B[&Again=1]: the pick-up of one runner's kit
// (desk/pick_up.h). Every answer carries "Outcome" (the code the desk
// decides by), "Bib", "Result" (true when the kit went out) and, when there
// is something to say, "Err"; an outcome of a kit already out also
// "PickedUpBy" and "PickedUpAt". Status 200, 500 when the event settings
// name no readable host address.
void Distribute_print(http::Context& ctx, const desk::DeskPeers& peers);

// GET /api/distribute/deskStatus: {"HostBehind": bool, "HostPending": n,
// "KnownPickUps": runners the host's last list named as picked up,
// "LastMerge": text, "PlatformPending": n, "Result": true, "Role": "host" or
// "extension", "Station": this station's name}.
void Distribute_deskStatus(http::Context& ctx, const StationConfig& station,
                           desk::StationServices& services);

// GET /api/distribute/doubles: the runners handed out more than once without
// a second ticket asked for: {"Doubles": [{"Bib", "Name", "PickUps": [pick-up
// records]}], "Result": true}.
void DistributeRecords_doubles(http::Context& ctx);

// Host side. GET /api/distribute/extension?UUID=&Bib=: a pick-up made on an
// extension station: the runner marked printed and the pick-up recorded
// under the extension's UUID, both or neither.
void DistributeRecords_extension(http::Context& ctx);
// GET /api/distribute/claim?UUID=&Bib=&Station=[&Again=1]: an extension
// claims a runner's kit before it prints: recorded as extension does,
// unless the kit is out already: {"Outcome": "alreadyPickedUp",
// "PickedUpAt", "PickedUpBy", "Result": false}.
void DistributeRecords_claim(http::Context& ctx);
// GET /api/distribute/release?UUID=: takes back a claim whose ticket did not
// come out.
void DistributeRecords_release(http::Context& ctx);
// GET /api/distribute/claims: the event's pick-ups as extensions keep them:
// {"Claims": [{"Bib", "PrintTime", "Station"}], "Result": true}.
void DistributeRecords_claims(http::Context& ctx);
// GET /api/distribute/extensionQuery?Field=&Value=: an extension station's
// participant lookup.
void DistributeRecords_extensionQuery(http::Context& ctx);
// POST /api/distribute/merge: a JSON list of an extension's pick-up records;
// the ones whose UUID this station lacks are added, every runner named is
// marked printed.
void DistributeRecords_merge(http::Context& ctx);

// Extension side. GET /api/distribute/extensionSetting: the host's settings
// and files pulled.
void DistributeRecords_extensionSetting(http::Context& ctx, const StationConfig& station,
                                        const desk::HostLink& host);
// GET /api/distribute/queryAndMerge: every local pick-up record sent to the
// host's merge.
void DistributeRecords_queryAndMerge(http::Context& ctx, const StationConfig& station,
                                     const desk::HostLink& host);

// The answer of a pull that failed: the host's status when it answered with
// one, else 500, with "error" and, for a host that does not take this
// station, "Outcome": "notPaired".
void replyPullFailure(http::Context& ctx, const desk::PullFailure& failure);

}  // namespace tf::api
