#pragma once

#include "http/context.h"

namespace tf::api {

// Any method /api/settings/crud: read, add, change or delete settings.
void Settings_crud(http::Context& ctx);
// GET /api/settings/all: the settings a host station shares.
void Settings_all(http::Context& ctx);

}  // namespace tf::api
