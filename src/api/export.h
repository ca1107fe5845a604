// The spreadsheet export routes: all participants, the chip-checked
// participants and the pick-up records, each as a download or by name.
#pragma once

#include "http/context.h"

namespace tf::api {

// GET /api/exportFile/participants?returnType=file|url
void Export_participants(http::Context& ctx);
// GET /api/exportFile/participantsChip?returnType=file|url
void Export_participantsChip(http::Context& ctx);
// GET /api/exportFile/distributeRecords?returnType=file|url
void Export_distributeRecords(http::Context& ctx);

}  // namespace tf::api
