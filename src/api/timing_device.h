// The timing desk's routes: the stored chip reads, commands to a device and
// the stored device messages.
#pragma once

#include "http/context.h"

namespace tf::api {

void ChipData_getAll(http::Context& ctx);
// POST with its parameters in the query string; the body is not read.
void Socket_send(http::Context& ctx);
void SocketCmd_getRecords(http::Context& ctx);

}  // namespace tf::api
