// The limits that keep a peer of the API and front-end servers from taking
// the station's workers, memory or time: how long a request and each wait
// may take, how large a request head and the lines of a chunked body may
// grow, and how many connections one host may hold.
#pragma once

#include <chrono>
#include <cstddef>

#include "http/request_head.h"

namespace tf::http {

struct ConnectionLimits {
  // A whole request (head and body) must arrive within this of its first
  // byte; each wait for bytes is bounded by `readWait`.
  std::chrono::milliseconds requestRead{30000};
  std::chrono::milliseconds readWait{5000};
  std::chrono::milliseconds writeWait{5000};
  // The wait for the next request on a kept-alive connection.
  std::chrono::milliseconds keepAliveIdle{5000};
  size_t maxWorkers = 512;
  // While three quarters of the workers are taken: the time a connection has
  // for its next request to arrive whole, and a body for each of its pieces.
  std::chrono::milliseconds shortGrace{1000};
  HeadLimits head;
  size_t chunkLine = 1024;  // a chunk-size line, extensions included
  // Connections one host holds at once; beyond, a new one is answered 503
  // and closed. This PC's own loopback clients (the browser, local tools)
  // have a limit of their own.
  size_t connectionsPerHost = 32;
  size_t connectionsPerLocalHost = 256;
};

}  // namespace tf::http
