// TickStats: how long the polling task's ticks hold the request lock, kept
// as a histogram of microseconds for the ticks that did device work and for
// the idle ones, and written to a file about once a second. Only made when
// the station configuration names a file, so an unmeasured tick pays one
// test of a null pointer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tf {

class TickStats {
 public:
  explicit TickStats(std::string path);

  void record(bool working, std::chrono::steady_clock::duration held);
  // Writes the summary when a second has passed since the last one.
  void maybeWrite();

  // "<kind> ticks N p50 A p99 B max C" (microseconds) for each kind.
  std::string summary() const;

 private:
  struct Histogram {
    std::vector<uint64_t> buckets;  // one per microsecond up to the last, which holds the rest
    uint64_t count = 0;
    int64_t max = 0;
    void add(int64_t micros);
    int64_t percentile(double p) const;
  };

  std::string path_;
  Histogram working_;
  Histogram idle_;
  std::chrono::steady_clock::time_point lastWrite_;
};

}  // namespace tf
