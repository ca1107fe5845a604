// Memory for large texts built and let go at once (a list answer's pieces).
#pragma once

#include "util/text_chunks.h"

namespace tf::platform {

// Pieces of memory in the system's large pages where it has them, mapped
// on their own and given back to the system when released. A 100 MB answer
// in 2 MiB pages costs some fifty page faults instead of some twenty-five
// thousand.
PieceMemory largePageMemory();

}  // namespace tf::platform
