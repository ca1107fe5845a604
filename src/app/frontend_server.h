// The front-end server: serves the static folder ./dist on the loopback
// address. It takes no lock and touches no shared data.
#pragma once

#include <httplib.h>

#include <string>

namespace tf {

// Prepares the server to serve `root` at "/": a file by its path, a folder by
// its index.html or, without one, a listing of the folder.
void setUpFrontendServer(httplib::Server& server, const std::string& root);

}  // namespace tf
