#include "util/background_worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tf {
namespace {

TEST(BackgroundWorker, RunsEveryJobInOrderOnAThreadOfItsOwn) {
  std::vector<int> done;
  std::thread::id worker;
  BackgroundWorker<int> jobs(2, [&](int& job) -> Result<void> {
    worker = std::this_thread::get_id();
    done.push_back(job);
    return {};
  });
  for (int i = 0; i < 100; ++i) jobs.add(i);
  ASSERT_TRUE(jobs.finish());
  ASSERT_EQ(done.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(done[i], i);
  EXPECT_NE(worker, std::this_thread::get_id());
}

// A failed job ends the work: the jobs after it are dropped, handing more
// over does not wait, and finish gives the first failure, again and again.
TEST(BackgroundWorker, TheFirstFailureStopsTheRestAndIsKept) {
  std::vector<int> done;
  BackgroundWorker<int> jobs(1, [&](int& job) -> Result<void> {
    if (job >= 3) return fail("job " + std::to_string(job) + " failed");
    done.push_back(job);
    return {};
  });
  for (int i = 0; i < 50; ++i) jobs.add(i);
  auto finished = jobs.finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message, "job 3 failed");
  EXPECT_TRUE(jobs.failed());
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
  jobs.add(7);
  EXPECT_EQ(jobs.finish().error().message, "job 3 failed");
}

// Batches done come back with their memory, as the work left them.
TEST(BackgroundWorker, JobsDoneComeBackForReuse) {
  BackgroundWorker<std::vector<int>> jobs(2, [](std::vector<int>& job) -> Result<void> {
    job.push_back(-1);
    return {};
  });
  EXPECT_TRUE(jobs.spare().empty());
  std::vector<int> batch;
  batch.reserve(64);
  batch.push_back(1);
  jobs.add(std::move(batch));
  ASSERT_TRUE(jobs.finish());
  auto back = jobs.spare();
  EXPECT_EQ(back, (std::vector<int>{1, -1}));
  EXPECT_GE(back.capacity(), 64u);
  EXPECT_TRUE(jobs.spare().empty());
}

TEST(BackgroundWorker, LeavingScopeWaitsForTheJobsHandedOver) {
  std::vector<int> done;
  {
    BackgroundWorker<int> jobs(4, [&](int& job) -> Result<void> {
      done.push_back(job);
      return {};
    });
    for (int i = 0; i < 10; ++i) jobs.add(i);
  }
  EXPECT_EQ(done.size(), 10u);
}

}  // namespace
}  // namespace tf
