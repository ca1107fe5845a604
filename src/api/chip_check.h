// The chip-check desk's routes: list the chip-check records, start and stop
// the readers, write a chip.
#pragma once

#include "http/context.h"

namespace tf::api {

void ChipCheck_getRecords(http::Context& ctx);
void ChipCheck_startRead(http::Context& ctx);
void ChipCheck_stopRead(http::Context& ctx);
void ChipCode_write(http::Context& ctx);

}  // namespace tf::api
