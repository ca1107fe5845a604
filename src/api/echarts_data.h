// The statistics page's routes: the charts of the participant field and the
// chip check, and the progress of the kit pick-up. Both answer their figures
// without a "Result" key on success.
#pragma once

#include "http/context.h"

namespace tf::api {

void EchartsData_chipCheckAndParticipants(http::Context& ctx);
void EchartsData_claimStatistics(http::Context& ctx);

}  // namespace tf::api
