#pragma once

#include "http/context.h"

namespace tf::api {

// GET /api?addNum=N adds N to the process's test counter and answers it.
void HttpTest1(http::Context& ctx);

}  // namespace tf::api
