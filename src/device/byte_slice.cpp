/*
 * Turns bytes into two-digit upper-case hexadecimal, each pair followed by a space: bytes 10 and
 * 255 give "0A FF ", trailing space included.
 */
#include <cstdio>

#include "device/uart.h"
#include "util/console.h"

namespace tf::device {

std::string byteSliceText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  char digits[4];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", b);
    out.append(digits, 3);
  }
  return out;
}

void printByteSlice(std::string_view bytes) {
  console::line(byteSliceText(bytes));
}

}  // namespace tf::device
