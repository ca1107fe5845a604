/*
 * Sorts tick durations into two histograms, working and idle, and turns them into a short text.
 * record() files one duration, and maybeWrite() replaces the file with what summary() builds from
 * both histograms. Counts run from construction and are not reset. Nothing here locks, so the
 * caller must keep the calls apart.
 */
#include "app/tick_stats.h"

#include <algorithm>
#include <fstream>

namespace tf {

namespace {
constexpr size_t kBuckets = 100'000;  // up to 100 ms at one microsecond
}

TickStats::TickStats(std::string path)
    : path_(std::move(path)), lastWrite_(std::chrono::steady_clock::now()) {
  working_.buckets.assign(kBuckets, 0);
  idle_.buckets.assign(kBuckets, 0);
}

void TickStats::Histogram::add(int64_t micros) {
  ++buckets[static_cast<size_t>(
      std::clamp<int64_t>(micros, 0, static_cast<int64_t>(kBuckets) - 1))];
  ++count;
  max = std::max(max, micros);
}

// Walks up the buckets until more than p * count ticks are seen. For ticks of 1, 2, 3 and 10 us
// and p 0.5, wanted is 2 and the running total first exceeds it at 3.
int64_t TickStats::Histogram::percentile(double p) const {
  if (count == 0) return 0;
  auto wanted = static_cast<uint64_t>(p * static_cast<double>(count));
  uint64_t seen = 0;
  for (size_t i = 0; i < buckets.size(); ++i) {
    seen += buckets[i];
    if (seen > wanted) return static_cast<int64_t>(i);
  }
  return max;
}

void TickStats::record(bool working, std::chrono::steady_clock::duration held) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(held).count();
  (working ? working_ : idle_).add(micros);
}

std::string TickStats::summary() const {
  std::string out;
  for (auto [name, h] : {std::pair{"working", &working_}, std::pair{"idle", &idle_}}) {
    out += std::string(name) + " ticks " + std::to_string(h->count) + " p50 " +
           std::to_string(h->percentile(0.50)) + " p99 " + std::to_string(h->percentile(0.99)) +
           " max " + std::to_string(h->max) + "\n";
  }
  return out;
}

void TickStats::maybeWrite() {
  auto now = std::chrono::steady_clock::now();
  if (now - lastWrite_ < std::chrono::seconds(1)) return;
  lastWrite_ = now;
  std::ofstream(path_, std::ios::trunc) << summary();
}

}  // namespace tf
