// Desktop readers: the four reader types, their start and stop frames and
// the decoders of their answer frames.
//
// A serial device is a reader only when both its DeviceType and Version name
// a row of the type table exactly. Each answer frame carries the EPC of the
// tag on the antenna; the decoders give the EPC of every complete frame of a
// take, in order, as upper-case hexadecimal text. A frame that has not fully
// arrived stays with the device (DecodeCarry) and is completed by the next
// take, so no read is lost to the timing of the polling cycles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/uart.h"

namespace tf::device {

enum class ReaderType { kA, kB, kC, kD };

// The reader type of (DeviceType, Version), or none for a device that is no
// reader: ("desktopReaderA", "1"), ("desktopReaderB", "2"),
// ("desktopReaderC", "3"), ("desktopReaderD", "4").
std::optional<ReaderType> readerTypeOf(std::string_view deviceType, std::string_view version);

// The command that makes a reader of the type start or stop reading.
std::string_view startFrame(ReaderType type);
std::string_view stopFrame(ReaderType type);

struct DecodedFrames {
  // The EPC text of each complete frame, in order (a type D frame whose
  // length byte leaves no EPC bytes gives none).
  std::vector<std::string> epcs;
  // Bytes from here on may begin a frame that has not fully arrived.
  size_t consumed = 0;
};

// Finds the complete frames in `bytes`; pure, for the decoders and tests.
DecodedFrames decodeFrames(ReaderType type, std::string_view bytes);

// Takes what the reader sent since the last call, puts the carried bytes of
// an unfinished frame in front, and gives the EPCs of the complete frames.
// Types A, C and D print "get epc: <EPC>" per frame; types A and C print the
// first 100 bytes (zero-filled) in decimal when a take held no frame at all.
// Nothing is taken or printed when the device sent nothing.
std::vector<std::string> DecodeReader(ReaderType type, UartDevice& device);
std::vector<std::string> DecodeCmd(UartDevice& device);
std::vector<std::string> DecodeCmd2(UartDevice& device);
std::vector<std::string> DecodeCmd3(UartDevice& device);
std::vector<std::string> DecodeCmd4(UartDevice& device);

}  // namespace tf::device
