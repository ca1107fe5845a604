// The "Outcome" an answer gives for a failure the front-end tells apart by
// its kind rather than by its text.
#pragma once

#include "http/envelope.h"
#include "util/error.h"

namespace tf::api {

// Sets "Outcome" on the answer for the kinds of failure that have one
// (a workbook refused for its bibs, an event file that exists, a station
// the host does not take); leaves it as it is for every other.
void setOutcome(http::Envelope& answer, ErrorCode code);

}  // namespace tf::api
