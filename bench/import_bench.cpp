// The participant import in one process, as the station runs it (its
// memory settings included): a fresh event file, then
// ReadParticipantsFromFile in mode RESET over the whole workbook (reading,
// classifying and the batched inserts in one transaction). Prints the wall
// and processor time of the best run and the peak memory of the process:
// its high-water mark of resident memory (code and data, from its start)
// over all the imports, and the same after the first alone.
//
// Then the whole list read right after an import (the log is folded into
// the file on the checkpointer's thread meanwhile), and the write path
// alone, for what is left to the reading: the same records, made already
// and held in memory, inserted into a fresh event file as the import
// inserts them (batches of 250 in one transaction, a failed statement left
// for the rollback) and committed.
//
//   import_bench FILE.xlsx [RUNS]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/model.h"
#include "model/participant.h"
#include "model/participant_import.h"
#include "model/record_sql.h"
#include "platform/process.h"
#include "self_usage.h"

using bench::cpuSeconds;
using bench::peakRssKb;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: import_bench FILE.xlsx [RUNS]\n");
    return 2;
  }
  // Freed large blocks go back to the system, as in the station.
  tf::platform::releaseLargeBlocksWhenFreed();
  const std::filesystem::path book = std::filesystem::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tessaform-import-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  const long before = peakRssKb();
  double best = 1e9, bestCpu = 1e9;
  long firstPeakKb = 0;
  int64_t rows = 0;
  for (int run = 0; run < runs; ++run) {
    tf::Model m;
    const std::string file = "import" + std::to_string(run) + ".zdb";
    if (auto opened = m.InitDB(file); !opened) {
      std::fprintf(stderr, "%s\n", opened.error().message.c_str());
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    // The allocator's heaps given back before and after, as the station's
    // handler does.
    tf::platform::returnFreedMemory();
    auto read = tf::ReadParticipantsFromFile(m, book.string(), "RESET");
    tf::platform::returnFreedMemory();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    if (run == 0) firstPeakKb = peakRssKb();
    if (!read) {
      std::fprintf(stderr, "%s\n", read.error().message.c_str());
      return 1;
    }
    rows = tf::CountParticipants(m).value_or(-1);
    if (rows != read->addRowNum) {
      std::fprintf(stderr, "stored %lld of %lld rows\n", static_cast<long long>(rows),
                   static_cast<long long>(read->addRowNum));
      return 1;
    }
    best = std::min(best, seconds);
    bestCpu = std::min(bestCpu, cpu);
  }
  const long peakKb = peakRssKb();

  // The list right after an import, after the peak was taken: the records
  // read are held in memory.
  double listBest = 1e9;
  for (int run = 0; run < runs; ++run) {
    tf::Model m;
    tf::platform::returnFreedMemory();
    if (!m.InitDB("list" + std::to_string(run) + ".zdb") ||
        !tf::ReadParticipantsFromFile(m, book.string(), "RESET")) {
      std::fprintf(stderr, "the import before the list failed\n");
      return 1;
    }
    tf::platform::returnFreedMemory();
    const auto start = std::chrono::steady_clock::now();
    if (!tf::GetAllParticipants(m)) {
      std::fprintf(stderr, "cannot read the list after the import\n");
      return 1;
    }
    listBest = std::min(
        listBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  // The write path alone, after the imports, so that the records held in
  // memory do not count in their peak.
  std::vector<tf::ParticipantModel> records;
  {
    tf::Model m;
    if (!m.InitDB("import0.zdb") || !tf::GetAllParticipants(m)) {
      std::fprintf(stderr, "cannot read the imported participants\n");
      return 1;
    }
    records = std::move(m.Participants);
  }
  double writeBest = 1e9;
  for (int run = 0; run < runs; ++run) {
    tf::Model m;
    if (!m.InitDB("write" + std::to_string(run) + ".zdb")) return 1;
    std::vector<tf::ParticipantModel> batch = records;
    for (auto& record : batch) {
      record.ID = 0;
      record.CreatedAt = record.UpdatedAt = {};
    }
    tf::db::Database& db = **m.database();
    const tf::Time now = m.clock->now();
    const auto start = std::chrono::steady_clock::now();
    auto transaction = tf::db::Transaction::begin(db);
    if (!transaction ||
        !tf::insertRecords(db, std::span(batch), now, 250, tf::FailedInsert::kLeftForRollback) ||
        !transaction->commit()) {
      std::fprintf(stderr, "the write path failed\n");
      return 1;
    }
    writeBest = std::min(
        writeBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::filesystem::current_path(folder.parent_path());
  std::filesystem::remove_all(folder);
  std::printf(
      "our import: %lld participants stored; best of %d: %.3f s wall, %.3f s processor; "
      "peak memory %.1f MB over the %d imports (%.1f MB after the first, %.1f MB before); the "
      "write path alone (records made, inserted, committed) %.3f s; the whole list read right "
      "after an import %.3f s\n",
      static_cast<long long>(rows), runs, best, bestCpu, peakKb / 1024.0, runs,
      firstPeakKb / 1024.0, before / 1024.0, writeBest, listBest);
  std::printf(
      "import_seconds=%.3f import_cpu=%.3f import_peak_mb=%.1f first_import_peak_mb=%.1f "
      "write_seconds=%.3f list_after_seconds=%.3f\n",
      best, bestCpu, peakKb / 1024.0, firstPeakKb / 1024.0, writeBest, listBest);
  return 0;
}
