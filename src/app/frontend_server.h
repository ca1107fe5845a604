// The front-end server: serves the static folder ./dist on the loopback
// address. It takes no lock and touches no shared data.
#pragma once

#include <string>
#include <string_view>

#include "http/httplib_fwd.h"

namespace tf {

// Prepares the server to serve `root` at "/": a file by its path, a folder by
// its index.html or, without one, a listing of the folder. "/station.json"
// tells the page where the API answers: {"apiPort": N}, the port of this
// process's API on the same host.
void setUpFrontendServer(httplib::Server& server, const std::string& root,
                         const std::string& apiPort);

}  // namespace tf
