// A JSON request body read into each kind of record: a record or the
// reader's error, never a crash; and a record that was read writes a JSON
// form that reads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/record_json.h"
#include "model/records.h"

namespace {

template <class R>
void roundTrip(const nlohmann::json& body) {
  auto record = tf::recordFromJson<R>(body);
  if (!record) return;
  std::string written = tf::recordJson(*record);
  auto again = tf::recordFromJson<R>(nlohmann::json::parse(written));
  if (!again || tf::recordJson(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = tf::parseJsonBody(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!body) return 0;
  roundTrip<tf::ParticipantModel>(*body);
  roundTrip<tf::Setting>(*body);
  roundTrip<tf::DistributeData>(*body);
  roundTrip<tf::FileResources>(*body);
  return 0;
}
