// Query strings as browsers write them: pairs split at "&", names and values
// percent-decoded with "+" standing for a blank.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tf::http {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Parses the part of a request target after "?" (the whole target may be
// given). A malformed escape is kept as it is.
QueryPairs parseQuery(std::string_view target);

}  // namespace tf::http
