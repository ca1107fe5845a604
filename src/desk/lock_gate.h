// The request lock as a workflow sees it: phases that touch the model run
// with the lock held, and every wait on a peer (the ticket printer, the
// platform, the host station, an echo) runs through outside(), which lets
// the lock go for the wait and takes it again after it. What a later phase
// needs is read again after such a wait.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tf::desk {

class LockGate {
 public:
  virtual ~LockGate() = default;
  // Runs `wait` without the lock; the lock is held again when it returns.
  virtual void outside(const std::function<void()>& wait) const = 0;
  // From inside a wait of outside(): runs `step` with the lock held, and
  // lets it go again after it. For long work without the lock that stores
  // what it made in short steps (a merge of many records, batch by batch).
  virtual void inside(const std::function<void()>& step) const = 0;

  // outside() for work that gives a value.
  template <class F>
  std::invoke_result_t<F> waitFor(F&& work) const {
    std::optional<std::invoke_result_t<F>> out;
    outside([&] { out.emplace(std::forward<F>(work)()); });
    return std::move(*out);
  }
};

// A gate for callers that hold no lock (tests, tools): waits run in place.
class NoLock : public LockGate {
 public:
  void outside(const std::function<void()>& wait) const override { wait(); }
  void inside(const std::function<void()>& step) const override { step(); }
};

// A gate over a held std::unique_lock.
class HeldLock : public LockGate {
 public:
  using Around = std::function<void(const std::function<void()>&)>;
  HeldLock(Around letGo, Around takeAgain)
      : letGo_(std::move(letGo)), takeAgain_(std::move(takeAgain)) {}
  void outside(const std::function<void()>& wait) const override { letGo_(wait); }
  void inside(const std::function<void()>& step) const override { takeAgain_(step); }

 private:
  Around letGo_;
  Around takeAgain_;
};

}  // namespace tf::desk
