// The pick-up desk's routes: listing the pick-up records, and the pick-up
// of a runner's kit.
#pragma once

#include "desk/station_config.h"
#include "http/context.h"
#include "rovaly/platform_client.h"

namespace tf::api {

// GET /api/distribute/getAll?Num=N: the live pick-up records, oldest first,
// at most N (default all) under "Data".
void DistributeRecords_getAll(http::Context& ctx);

// GET /api/distribute/lastTicket: how the ticket printer did at this run's
// last print, which the print's own answer does not tell:
// {"Bib": text, "Err": the printer's failure or "", "Printed": bool,
// "Result": true}; Bib is empty before the first print.
void Distribute_lastTicket(http::Context& ctx);

// GET /api/distribute/print?Bib=B: the pick-up of one runner's kit
// (desk/pick_up.h), answered by its outcome.
void Distribute_print(http::Context& ctx, const StationConfig& station,
                      const rovaly::PlatformClient& platform);

// Host side. GET /api/distribute/extension?UUID=&Bib=: a pick-up made on an
// extension station: the runner marked printed and the pick-up recorded
// under the extension's UUID, both or neither.
void DistributeRecords_extension(http::Context& ctx);
// GET /api/distribute/extensionQuery?Field=&Value=: an extension station's
// participant lookup.
void DistributeRecords_extensionQuery(http::Context& ctx);
// POST /api/distribute/merge: a JSON list of an extension's pick-up records;
// the ones whose UUID this station lacks are added, every runner named is
// marked printed.
void DistributeRecords_merge(http::Context& ctx);

// Extension side. GET /api/distribute/extensionSetting: the host's settings
// and files pulled.
void DistributeRecords_extensionSetting(http::Context& ctx, const StationConfig& station);
// GET /api/distribute/queryAndMerge: every local pick-up record sent to the
// host's merge.
void DistributeRecords_queryAndMerge(http::Context& ctx, const StationConfig& station);

}  // namespace tf::api
