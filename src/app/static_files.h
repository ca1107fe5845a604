// The front-end's files as the web port sends them: a copy compressed at
// build time (NAME.br, NAME.gz beside NAME) when the browser takes it, never
// compressed again per request; files whose names carry a content hash
// cached for a year, everything else (index.html) checked again each time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "http/httplib_fwd.h"
#include "util/station_folder.h"

namespace tf {

// The Content-Type of a file by its extension.
std::string_view contentTypeOfFile(const std::filesystem::path& file);

// Whether a file name carries a content hash, as the build writes them
// ("index-3fA9_kQ2.js", "client-CMRK1q-d.css"): such a file never changes
// under its name.
bool isHashedName(std::string_view name);

// Answers a GET or HEAD of `requestPath` (decoded) from the folder, where
// `found` is what StationFolder::forServing gave for it: a folder by its
// index.html. False, with nothing answered, when no such file is there (the
// compressed copies and index.html pass the folder's rule too).
bool serveStaticFile(const StationFolder& folder, std::string_view requestPath,
                     const std::filesystem::path& found, const httplib::Request& req,
                     httplib::Response& res);

}  // namespace tf
