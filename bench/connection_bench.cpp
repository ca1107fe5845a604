// Connection figures of the real station program (temporary station folder,
// free ports), from clients on 127.0.0.2 standing in for LAN hosts:
//
//   latency  for each port (API, web) and each kind of held connection
//            (slowloris: a header line every 2 s, never ending its head;
//            idle: connected, silent), with 0, 64 and 200 of them open: the
//            median and 99th percentile of fresh requests, each on a new
//            connection (goal: p99 under 100 ms);
//   memory   the station's peak resident memory above idle while it is sent
//            a gzip body of 1.2 GB inflated and a 1.1 GB chunked body
//            (goal: under 100 MB above idle).
//
// Usage: connection_bench [FRESH_REQUESTS]
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "figures.h"
#include "raw_socket.h"
#include "support/station.h"

namespace {

using bench::connectFrom;
using bench::freshRequests;
using bench::HeldConnections;
using bench::sendAll;
using tf::test::Station;

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return -1;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5))];
}

long statusKb(long pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Sends a request head and then the body from `next` (which fills a block
// and gives false at the end), stopping when the station closes.
void sendBody(int port, const std::string& head, const std::function<bool(std::string&)>& next) {
  int fd = connectFrom("127.0.0.1", port);
  if (fd < 0) return;
  bool open = sendAll(fd, head.data(), head.size());
  std::string block;
  while (open && next(block)) open = sendAll(fd, block.data(), block.size());
  char buffer[4096];
  ::shutdown(fd, SHUT_WR);
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}

// 1.2 GB of blanks, gzip-compressed.
std::string gzipBomb() {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string input(1 << 20, ' ');
  std::string out;
  char buffer[1 << 16];
  for (int i = 0; i < 1200; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    int flush = i == 1199 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int fresh = argc > 1 ? std::atoi(argv[1]) : 200;
  Station station;
  std::printf("fresh requests: %d per row, each on a new connection; held connections from %s\n",
              fresh, tf::test::kLanHost);
  std::printf("%-5s %-9s %5s %10s %10s\n", "port", "held", "count", "median ms", "p99 ms");
  struct Port {
    const char* name;
    int port;
    std::string path;
  };
  for (const Port& port :
       {Port{"api", station.apiPort(), "/api?addNum=0"}, Port{"web", station.webPort(), "/"}}) {
    for (bool slow : {true, false}) {
      for (int count : {0, 64, 200}) {
        HeldConnections held(tf::test::kLanHost, port.port, "/", count, slow);
        auto times = freshRequests("127.0.0.1", port.port, port.path, fresh);
        std::sort(times.begin(), times.end());
        std::printf("%-5s %-9s %5d %10.2f %10.2f\n", port.name, slow ? "slowloris" : "idle", count,
                    percentile(times, 0.5), percentile(times, 0.99));
      }
    }
  }

  const long pid = station.pid();
  const long idle = statusKb(pid, "VmHWM:");
  std::string bomb = gzipBomb();
  sendBody(
      station.apiPort(),
      "POST /api/participant/crud HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Encoding: gzip\r\nContent-Length: " +
          std::to_string(bomb.size()) + "\r\n\r\n",
      [&, sent = false](std::string& block) mutable {
        if (sent) return false;
        block = bomb;
        return sent = true;
      });
  const long afterBomb = statusKb(pid, "VmHWM:");
  std::string chunk(1 << 20, ' ');
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  chunk = size + chunk + "\r\n";
  sendBody(
      station.apiPort(),
      "POST /api/distribute/merge HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n",
      [&, left = 1100](std::string& block) mutable {
        block = left-- > 0 ? chunk : "0\r\n\r\n";
        return left >= -1;
      });
  const long afterChunked = statusKb(pid, "VmHWM:");
  std::printf(
      "peak resident memory: idle %.1f MB; gzip body of %.2f MB (1.2 GB inflated) +%.1f MB; "
      "1.1 GB chunked body +%.1f MB more\n",
      idle / 1024.0, bomb.size() / 1e6, (afterBomb - idle) / 1024.0,
      (afterChunked - afterBomb) / 1024.0);
  return 0;
}
