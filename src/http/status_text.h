// The standard reason phrase of an HTTP status ("Not Found" for 404); empty
// for a code that has none.
#pragma once

#include <string_view>

namespace tf::http {

std::string_view statusText(int status);

}  // namespace tf::http
