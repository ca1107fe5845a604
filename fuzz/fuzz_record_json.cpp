// A JSON request body read into each kind of record: a record or the
// reader's error, never a crash; and a record that was read writes a JSON
// form that reads back to the same record. The same text read as a list of
// pick-up records, from memory at once and from a stream in small batches,
// gives the same records or the same error.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/peer_limits.h"
#include "model/record_from_json.h"
#include "model/record_json.h"
#include "model/record_list_json.h"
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

// The records of a decoded list (those handed on in batches first, then
// those left at its end), or its error, as one text.
std::string outcome(const tf::Result<tf::DecodedList<tf::DistributeData>>& decoded,
                    std::vector<tf::DistributeData> batches) {
  if (!decoded) return "error: " + decoded.error().message;
  batches.insert(batches.end(), decoded->records.begin(), decoded->records.end());
  return tf::recordListJson(batches, false);
}

void listsAgree(std::string_view text) {
  std::vector<tf::DistributeData> none, batches;
  auto whole = tf::decodeRecordList<tf::DistributeData>(
      text, tf::ListDecoding<tf::DistributeData>{.limits = tf::limits::kMerge});
  std::istringstream in{std::string(text)};
  auto streamed = tf::decodeRecordList<tf::DistributeData>(
      in, tf::ListDecoding<tf::DistributeData>{.limits = tf::limits::kMerge,
                                               .onBatch =
                                                   [&](std::vector<tf::DistributeData>& batch) {
                                                     batches.insert(batches.end(), batch.begin(),
                                                                    batch.end());
                                                     return tf::Result<void>{};
                                                   },
                                               .batchSize = 2});
  if (outcome(whole, none) != outcome(streamed, batches)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  listsAgree(std::string_view(reinterpret_cast<const char*>(data), size));
  auto body = tf::parseJsonBody(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!body) return 0;
  roundTrip<tf::ParticipantModel>(*body);
  roundTrip<tf::Setting>(*body);
  roundTrip<tf::DistributeData>(*body);
  roundTrip<tf::FileResources>(*body);
  return 0;
}
