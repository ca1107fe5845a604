// What an extension station knows of the event's pick-ups at other
// stations: the host's list, fetched about once a minute. The desk asks it
// only when the host cannot be asked itself, so a runner who picked up at
// another desk is still refused while the host is away. Safe to use from
// several threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/distribute.h"
#include "util/error.h"

namespace tf::desk {

class KnownClaims {
 public:
  // Replaces what is known by the list of the host's answer
  // ({"Claims":[{"Bib":..,"PrintTime":..,"Station":..}, ...],...}); the first
  // pick-up of each bib counts. An answer that cannot be read changes
  // nothing.
  Result<void> replaceFromAnswer(std::string_view answer);
  std::optional<PickedUp> find(std::string_view bib) const;
  size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, PickedUp> byBib_;
};

}  // namespace tf::desk
