// The answer of a route that writes a workbook into the working folder: by
// returnType (upper-cased) the file itself as a download ("FILE"), its name
// ("URL"), or an empty answer (anything else); a failed writer answers
// {"Err": message, "Result": false}.
#pragma once

#include <string>

#include "http/context.h"
#include "util/error.h"

namespace tf::api {

void replyWorkbook(http::Context& ctx, const Result<std::string>& written,
                   const std::string& fileName, const std::string& returnType);

}  // namespace tf::api
