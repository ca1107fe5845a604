// The pick-ups a desk is still handing out: recorded (and marked for the
// platform or the host) while the desk prints and tells the peers itself.
// The station's services leave these to the desk, so that a retry never
// sends a notification the desk is sending, and a merge never gives the host
// a pick-up whose ticket may still fail. Safe to use from several threads.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tf::desk {

class PickUpsInFlight {
 public:
  // Keeps a UUID in flight for its lifetime.
  class Hold {
   public:
    Hold(PickUpsInFlight& set, std::string uuid) : set_(set), uuid_(std::move(uuid)) {
      std::lock_guard lock(set_.mutex_);
      set_.uuids_.insert(uuid_);
    }
    ~Hold() {
      std::lock_guard lock(set_.mutex_);
      set_.uuids_.erase(uuid_);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    PickUpsInFlight& set_;
    std::string uuid_;
  };

  bool contains(std::string_view uuid) const {
    std::lock_guard lock(mutex_);
    return uuids_.find(uuid) != uuids_.end();
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> uuids_;
};

}  // namespace tf::desk
