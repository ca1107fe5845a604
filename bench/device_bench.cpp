// Device benchmarks against a running workstation (its API port given):
//
//   device_bench udp API_PORT EVENT_FILE DEVICES RATE SECONDS
//     DEVICES simulated timing devices on loopback, each sending RATE "epc"
//     messages a second (one datagram each) for SECONDS; meanwhile GET /api
//     every 5 ms. Prints sent, stored (rows of chip_data in EVENT_FILE, read
//     with SQLite) and the GET /api latency percentiles.
//
//   device_bench reader API_PORT EVENT_FILE SECONDS
//     A type A reader on a pseudo-terminal sending frames back to back at the
//     pace of 115200 baud for SECONDS. Prints frames sent and stored.
//
//   device_bench idle API_PORT PID SECONDS
//     CPU use of the workstation process PID over SECONDS, first with no
//     device, then with four open devices (two readers, one UDP, one TCP).
//
//   device_bench soak API_PORT PID EVENT_FILE SECONDS
//     The soak: four UDP timing devices at 1,000 reads/s each, a pick-up
//     every second (of participants created first) and the front-end's
//     reads (counts, newest chip reads, pick-up list) every second, for
//     SECONDS. Prints the resident memory of PID (in all, and its own
//     beside the event file's mapped pages) at the start, every minute and
//     at the end, the reads sent and stored, and the pick-ups.
#include <httplib.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "process_cpu.h"
#include "support/event_file_rows.h"
#include "support/peers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string get(int apiPort, const std::string& path) {
  httplib::Client client("127.0.0.1", apiPort);
  client.set_read_timeout(60, 0);
  auto res = client.Get(path);
  return res ? res->body : "";
}

// Waits until the count of chip codes stored stops growing for a second.
int64_t settledCount(const std::string& file, const std::string& table) {
  int64_t last = -2;
  for (;;) {
    std::this_thread::sleep_for(1s);
    int64_t now = tf::test::queryCount(file, "SELECT count(DISTINCT chip_code) FROM " + table);
    if (now == last) return now;
    last = now;
  }
}

struct Latency {
  std::vector<double> micros;
  void print(const char* name) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double p) { return micros[static_cast<size_t>(p * (micros.size() - 1))] / 1000; };
    std::printf("%s: %zu requests, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", name, micros.size(),
                at(0.50), at(0.99), micros.back() / 1000);
  }
};

// GET /api every 5 ms on one keep-alive connection until `stop`.
std::thread probeApi(int apiPort, std::atomic<bool>& stop, Latency& latency) {
  return std::thread([apiPort, &stop, &latency] {
    httplib::Client client("127.0.0.1", apiPort);
    client.set_keep_alive(true);
    while (!stop) {
      auto start = Clock::now();
      auto res = client.Get("/api?addNum=0");
      auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (res) latency.micros.push_back(took);
      std::this_thread::sleep_until(start + 5ms);
    }
  });
}

// Resident memory of a process in kB, from /proc.
// Resident memory of a process from /proc: the whole, and the part that is
// its own (heap, stacks) rather than pages of mapped files, which the event
// file's memory map adds as the file grows and the kernel may take back.
struct Resident {
  long totalKb = -1, ownKb = -1;
  std::string text() const {
    return std::to_string(totalKb) + " kB (own " + std::to_string(ownKb) + " kB)";
  }
};

Resident resident(int pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  Resident r;
  if (!status) return r;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    std::sscanf(line, "VmRSS: %ld kB", &r.totalKb);
    std::sscanf(line, "RssAnon: %ld kB", &r.ownKb);
  }
  std::fclose(status);
  return r;
}

// UDP timing devices on loopback, sending "epc" messages with codes unique
// to each device and read.
class SimulatedDevices {
 public:
  SimulatedDevices(int apiPort, int devices) {
    for (int d = 0; d < devices; ++d) {
      int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      int size = 4 << 20;
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      sockets_.push_back(fd);
      std::string answer =
          get(apiPort, "/api/device/udp/init?PcLocalPort=" + std::to_string(41000 + d) +
                           "&DevicePort=" + std::to_string(42000 + d) + "&Connected=true");
      if (answer != R"({"Result":true})") {
        std::fprintf(stderr, "udp init failed: %s\n", answer.c_str());
        ok_ = false;
      }
    }
  }
  ~SimulatedDevices() {
    for (int fd : sockets_) ::close(fd);
  }
  bool ok() const { return ok_; }
  // Each device sends `count` reads, one datagram each.
  void send(int count) {
    char message[128];
    for (size_t d = 0; d < sockets_.size(); ++d) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(static_cast<uint16_t>(41000 + d));
      for (int i = 0; i < count; ++i) {
        int64_t seq = next_ + i;
        int n = std::snprintf(message, sizeof message,
                              "SIM%zu@epc@%lld@2024-05-01_08:30:00.250,E2%02zu%012lld,60;", d,
                              static_cast<long long>(seq), d, static_cast<long long>(seq));
        ::sendto(sockets_[d], message, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
      }
    }
    next_ += count;
    sent_ += static_cast<int64_t>(count) * static_cast<int64_t>(sockets_.size());
  }
  int64_t sent() const { return sent_; }

 private:
  std::vector<int> sockets_;
  int64_t next_ = 0, sent_ = 0;
  bool ok_ = true;
};

int udpBench(int apiPort, const std::string& eventFile, int devices, int rate, int seconds) {
  SimulatedDevices simulated(apiPort, devices);
  if (!simulated.ok()) return 1;
  std::atomic<bool> stop{false};
  Latency latency;
  std::thread probe = probeApi(apiPort, stop, latency);
  const int perMs = rate / 1000;
  auto start = Clock::now();
  for (int t = 0; t < seconds * 1000; ++t) {
    simulated.send(perMs);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(t + 1));
  }
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  int64_t stored = settledCount(eventFile, "chip_data");
  stop = true;
  probe.join();
  int64_t sent = simulated.sent();
  std::printf(
      "udp: %d device(s) x %d reads/s for %d s (sent in %.2f s): sent %lld, stored %lld, lost "
      "%lld\n",
      devices, rate, seconds, took, static_cast<long long>(sent), static_cast<long long>(stored),
      static_cast<long long>(sent - stored));
  latency.print("GET /api meanwhile");
  return sent == stored ? 0 : 2;
}

int soakBench(int apiPort, int pid, const std::string& eventFile, int seconds) {
  // Participants to pick up, one a second.
  const int runners = seconds + 10;
  for (int i = 0; i < runners; ++i) {
    httplib::Client client("127.0.0.1", apiPort);
    std::string body =
        "{\"Bib\":\"S" + std::to_string(i) + "\",\"Name\":\"Runner " + std::to_string(i) + "\"}";
    auto res = client.Post("/api/participant/crud", body, "application/json");
    if (!res || res->body.find("\"Result\":true") == std::string::npos) {
      std::fprintf(stderr, "participant create failed\n");
      return 1;
    }
  }
  SimulatedDevices simulated(apiPort, 4);
  if (!simulated.ok()) return 1;
  std::atomic<bool> stop{false};
  Latency pickups, reads;
  int64_t pickedUp = 0;
  std::thread desk([&] {
    httplib::Client client("127.0.0.1", apiPort);
    client.set_keep_alive(true);
    auto start = Clock::now();
    for (int s = 0; !stop; ++s) {
      auto begin = Clock::now();
      auto res = client.Get("/api/distribute/print?Bib=S" + std::to_string(s));
      pickups.micros.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
      if (res && res->body.find(R"("Outcome":"printed")") != std::string::npos) ++pickedUp;
      for (const char* path : {"/api/participant/count", "/api/chipData/getAll?Num=100&Desc=1",
                               "/api/distribute/getAll", "/api/device/udp/list"}) {
        begin = Clock::now();
        client.Get(path);
        reads.micros.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
      }
      std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
    }
  });
  Resident atStart = resident(pid);
  std::printf("memory at start: %s\n", atStart.text().c_str());
  auto start = Clock::now();
  // Caches and receive buffers fill up to their bounds in the first minutes;
  // growth past a third of the run is what a leak would show.
  Resident warm;
  const int warmAt = seconds * 1000 / 3;
  for (int t = 0; t < seconds * 1000; ++t) {
    simulated.send(1);
    if (t == warmAt) warm = resident(pid);
    if (t % 60000 == 59999) {
      std::printf("after %d min: %s, %lld reads sent\n", (t + 1) / 60000,
                  resident(pid).text().c_str(), static_cast<long long>(simulated.sent()));
      std::fflush(stdout);
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(t + 1));
  }
  stop = true;
  desk.join();
  int64_t stored = settledCount(eventFile, "chip_data");
  Resident atEnd = resident(pid);
  std::printf("memory at end: %s: %+ld kB in all, %+ld kB own\n", atEnd.text().c_str(),
              atEnd.totalKb - atStart.totalKb, atEnd.ownKb - atStart.ownKb);
  std::printf("memory from a third of the run (%d s) to the end: %+ld kB own\n", warmAt / 1000,
              atEnd.ownKb - warm.ownKb);
  std::printf("reads: sent %lld, stored %lld, lost %lld; pick-ups %lld\n",
              static_cast<long long>(simulated.sent()), static_cast<long long>(stored),
              static_cast<long long>(simulated.sent() - stored), static_cast<long long>(pickedUp));
  pickups.print("pick-up");
  reads.print("front-end reads");
  return simulated.sent() == stored ? 0 : 2;
}

std::string typeAFrame(int64_t seq) {
  std::string frame = {0x52, 0x46, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 12};
  char epc[32];
  std::snprintf(epc, sizeof epc, "%024llX", static_cast<long long>(seq));
  for (int i = 0; i < 12; ++i)
    frame.push_back(static_cast<char>(std::stoi(std::string(epc + 2 * i, 2), nullptr, 16)));
  frame.append({0x00, 0x00});  // checksum bytes the decoder does not examine
  return frame;
}

int readerBench(int apiPort, const std::string& eventFile, int seconds) {
  tf::test::PseudoTerminal reader;
  std::string answer = get(apiPort, "/api/device/uart/open?Port=" + reader.slaveName() +
                                        "&Baud=115200&DeviceType=desktopReaderA&Version=1");
  if (answer != R"({"Result":true})") {
    std::fprintf(stderr, "uart open failed: %s\n", answer.c_str());
    return 1;
  }
  // 115200 baud, 8N1: 11520 bytes a second.
  std::string stream;
  const size_t total = static_cast<size_t>(11520) * seconds;
  int64_t frames = 0;
  while (stream.size() < total) stream += typeAFrame(++frames);
  auto start = Clock::now();
  size_t written = 0;
  for (int ms = 1; written < stream.size(); ++ms) {
    size_t due = std::min(stream.size(), static_cast<size_t>(11.52 * ms));
    if (written < due) reader.write(stream.substr(written, due - written));
    written = due;
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
  }
  int64_t stored = settledCount(eventFile, "chip_check_record_models");
  std::printf(
      "reader: type A frames of %zu bytes back to back at 115200 baud for %d s: sent %lld, stored "
      "%lld, lost %lld\n",
      typeAFrame(0).size(), seconds, static_cast<long long>(frames), static_cast<long long>(stored),
      static_cast<long long>(frames - stored));
  get(apiPort, "/api/device/uart/delete?Port=" + reader.slaveName());
  return frames == stored ? 0 : 2;
}

double cpuShare(int pid, int seconds) {
  double before = processCpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return (processCpuSeconds(pid) - before) / seconds * 100;
}

int idleBench(int apiPort, int pid, int seconds) {
  double bare = cpuShare(pid, seconds);
  tf::test::PseudoTerminal r1, r2;
  get(apiPort,
      "/api/device/uart/open?Port=" + r1.slaveName() + "&DeviceType=desktopReaderA&Version=1");
  get(apiPort,
      "/api/device/uart/open?Port=" + r2.slaveName() + "&DeviceType=desktopReaderD&Version=4");
  get(apiPort, "/api/device/udp/init?PcLocalPort=43000&DevicePort=43001");
  tf::test::TcpServer timingDevice;
  get(apiPort, "/api/device/tcpClient/init?DeviceIp=127.0.0.1&DevicePort=" +
                   std::to_string(timingDevice.port()));
  timingDevice.accept();
  std::string listing = get(apiPort, "/api/device/uart/listUartDevices") +
                        get(apiPort, "/api/device/udp/list") +
                        get(apiPort, "/api/device/tcpClient/list");
  double withDevices = cpuShare(pid, seconds);
  std::printf("idle CPU over %d s: no device %.2f %% of one core, four open devices %.2f %%\n",
              seconds, bare, withDevices);
  std::printf("devices: %s\n", listing.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines show while a long run goes on
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 6 && a[0] == "udp")
    return udpBench(std::stoi(a[1]), a[2], std::stoi(a[3]), std::stoi(a[4]), std::stoi(a[5]));
  if (a.size() == 4 && a[0] == "reader") return readerBench(std::stoi(a[1]), a[2], std::stoi(a[3]));
  if (a.size() == 5 && a[0] == "soak")
    return soakBench(std::stoi(a[1]), std::stoi(a[2]), a[3], std::stoi(a[4]));
  if (a.size() == 4 && a[0] == "idle")
    return idleBench(std::stoi(a[1]), std::stoi(a[2]), std::stoi(a[3]));
  std::fprintf(stderr, "usage: see the head of device_bench.cpp\n");
  return 64;
}
