// Text from a timing device, as one polling cycle hands it on, stored in an
// event database in memory: any bytes are stored or skipped, never a crash.
#include <cstdint>
#include <string_view>

#include "device/timing_protocol.h"
#include "model/chip_data.h"
#include "model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tf::Model* model = [] {
    auto* m = new tf::Model;
    if (!m->InitDB(":memory:")) std::abort();
    return m;
  }();
  std::string_view batch(reinterpret_cast<const char*>(data), size);
  (void)tf::device::socketDecodeFormat(batch);
  tf::ProcessSocketGetData(*model, batch, {"TCP Client", "127.0.0.1", "", "4000"});
  return 0;
}
