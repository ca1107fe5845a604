// Bytes from a desktop reader, for each reader type: the decoder finds the
// frames in them, consumes no more than it was given, and gives EPCs as
// upper-case hexadecimal text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "device/desktop_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* version : {"1", "2", "3", "4"}) {
    std::string type = std::string("desktopReader") + static_cast<char>('A' + (version[0] - '1'));
    auto reader = tf::device::readerTypeOf(type, version);
    if (!reader) std::abort();
    auto frames = tf::device::decodeFrames(*reader, bytes);
    if (frames.consumed > bytes.size()) std::abort();
    for (const auto& epc : frames.epcs)
      for (char c : epc)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) std::abort();
  }
  return 0;
}
