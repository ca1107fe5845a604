// MU: the request lock. Every API request (all but OPTIONS) holds it from the
// cross-origin layer to the end of its handler, and the polling task holds it
// for each tick, so at most one of them uses the data model at a time. It is
// not re-entrant: a handler must never call its own station's API.
#pragma once

#include <mutex>

namespace tf {

extern std::mutex MU;

}  // namespace tf
