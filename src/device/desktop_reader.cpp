/*
 * Scans a reader's byte stream for answer frames of one type and turns each EPC into text.
 * DecodeReader puts the bytes carried over from the last take in front of the new ones,
 * decodeFrames walks them with frameAt, and what was not consumed goes back into DecodeCarry. The
 * carry does not record its type, so a device must be decoded with the same type from take to
 * take.
 */
#include "device/desktop_reader.h"

#include "util/codec.h"
#include "util/console.h"

namespace tf::device {

namespace {

using namespace std::string_view_literals;

struct TypeRow {
  std::string_view deviceType;
  std::string_view version;
  ReaderType type;
  std::string_view start;
  std::string_view stop;
};

// The sv suffix keeps the zero bytes inside the frames; a view built from a plain literal would
// end at the first of them.
constexpr TypeRow kTypes[] = {
    {"desktopReaderA", "1", ReaderType::kA, "\x52\x46\x00\x00\x00\x21\x00\x00\x47"sv,
     "\x52\x46\x00\x00\x00\x23\x00\x00\x45"sv},
    {"desktopReaderB", "2", ReaderType::kB, "\x04\x00\x01\xDB\x4B"sv, "\x04\x00\x01\xDB\x4B"sv},
    {"desktopReaderC", "3", ReaderType::kC, "\xA5\x5A\x00\x0A\x82\x27\x10\xBF\x0D\x0A"sv,
     "\xA5\x5A\x00\x08\x8C\x84\x0D\x0A"sv},
    {"desktopReaderD", "4", ReaderType::kD, "\xFE\x04\x11\x19"sv, "\xFE\x04\x12\x1A"sv},
};

const TypeRow& rowOf(ReaderType type) {
  for (const auto& row : kTypes)
    if (row.type == type) return row;
  return kTypes[0];
}

// kIncomplete means that more bytes could still make a frame here, so the scan has to wait; kNone
// lets it move on.
enum class Match { kNone, kIncomplete, kFrame };

struct FrameAt {
  Match match = Match::kNone;
  size_t epcStart = 0;
  long epcLength = 0;  // type D may give zero or less: a frame without EPC
};

// A byte of the data, or none past its end.
struct Bytes {
  std::string_view data;
  bool has(size_t at) const { return at < data.size(); }
  unsigned char at(size_t i) const { return static_cast<unsigned char>(data[i]); }
};

// Compares the fixed bytes at i; a comparison past the end of the data makes
// the frame incomplete rather than absent.
Match fixedBytes(const Bytes& b, size_t i, std::initializer_list<std::pair<size_t, int>> checks) {
  // Checks run in the order listed, and -1 asks only that the byte is there. For type A, 52 46
  // alone is incomplete, while 52 47 is no frame at once because its second byte already differs.
  for (auto [offset, value] : checks) {
    if (!b.has(i + offset)) return Match::kIncomplete;
    if (value >= 0 && b.at(i + offset) != value) return Match::kNone;
  }
  return Match::kFrame;
}

bool typeBLength(unsigned char l) {
  return l == 0x0B || l == 0x0D || l == 0x0F || l == 0x13 || l == 0x17;
}

FrameAt frameAt(ReaderType type, const Bytes& b, size_t i) {
  FrameAt f;
  switch (type) {
    case ReaderType::kA:
      f.match = fixedBytes(b, i, {{0, 0x52}, {1, 0x46}, {2, 0x02}, {11, -1}});
      // The length is read from offset 11, which is why the checks above ask for that byte. A zero
      // there gives a frame without EPC.
      if (f.match == Match::kFrame) f.epcStart = i + 12, f.epcLength = b.at(i + 11);
      break;
    case ReaderType::kB:
      if (!b.has(i)) return {Match::kIncomplete};
      if (!typeBLength(b.at(i))) return {};
      f.match = fixedBytes(b, i, {{1, 0x00}, {2, 0x01}});
      // The smallest accepted first byte is 0x0B, so the length cannot fall below 4: 0x0B gives 4
      // EPC bytes, 0x13 gives 12.
      if (f.match == Match::kFrame) f.epcStart = i + 6, f.epcLength = b.at(i) - 7;
      break;
    case ReaderType::kC:
      f.match = fixedBytes(b, i, {{0, 0xA5}, {1, 0x5A}, {2, 0x00}});
      if (f.match == Match::kFrame) f.epcStart = i + 7, f.epcLength = 4;
      break;
    case ReaderType::kD: {
      f.match = fixedBytes(b, i, {{0, 0xFE}, {1, -1}, {2, 0x10}});
      if (f.match == Match::kFrame) {
        long l = b.at(i + 1);
        f.epcStart = i + 3;
        // Integer division rounds toward zero, so the length is even: a length byte of 18 gives 2
        // * 6 + 2 = 14, 17 gives 12, 5 gives 2, and 4 or less gives zero or less.
        f.epcLength = 2 * ((l - 6) / 2) + 2;
      }
      break;
    }
  }
  // A matching header is not enough: the last EPC byte must have arrived too. Bytes after the EPC
  // are not waited for.
  if (f.match == Match::kFrame && f.epcLength > 0 &&
      !b.has(f.epcStart + static_cast<size_t>(f.epcLength) - 1))
    f.match = Match::kIncomplete;
  return f;
}

std::string windowText(std::string_view bytes) {
  std::string out = "[";
  for (size_t i = 0; i < 100; ++i) {
    if (i) out.push_back(' ');
    out.append(std::to_string(i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0));
  }
  out.push_back(']');
  return out;
}

}  // namespace

std::optional<ReaderType> readerTypeOf(std::string_view deviceType, std::string_view version) {
  for (const auto& row : kTypes)
    if (row.deviceType == deviceType && row.version == version) return row.type;
  return std::nullopt;
}

std::string_view startFrame(ReaderType type) {
  return rowOf(type).start;
}
std::string_view stopFrame(ReaderType type) {
  return rowOf(type).stop;
}

DecodedFrames decodeFrames(ReaderType type, std::string_view data) {
  DecodedFrames out;
  Bytes b{data};
  size_t i = 0;
  while (i < data.size()) {
    FrameAt f = frameAt(type, b, i);
    // Stops without advancing, so consumed marks the start of the unfinished frame and the caller
    // can carry it over whole.
    if (f.match == Match::kIncomplete) break;
    if (f.match == Match::kNone) {
      ++i;
      continue;
    }
    if (f.epcLength > 0) {
      out.epcs.push_back(hexUpper(data.substr(f.epcStart, static_cast<size_t>(f.epcLength))));
      // Resumes right after the EPC, so whatever follows it is scanned as a possible start of the
      // next frame.
      i = f.epcStart + static_cast<size_t>(f.epcLength);
    } else {
      // The empty entry tells DecodeReader that a frame was seen, which keeps it from printing the
      // raw bytes.
      out.epcs.emplace_back();
      i = f.epcStart;
    }
  }
  out.consumed = i;
  return out;
}

std::vector<std::string> DecodeReader(ReaderType type, UartDevice& device) {
  std::string taken = device.TakeRx();
  if (taken.empty()) return {};
  // Emptied only once new bytes are there; the return above leaves the carry untouched when the
  // device sent nothing.
  std::string data = std::move(device.DecodeCarry);
  data.append(taken);
  DecodedFrames frames = decodeFrames(type, data);
  device.DecodeCarry = data.substr(frames.consumed);
  std::vector<std::string> epcs;
  for (auto& epc : frames.epcs) {
    if (epc.empty()) continue;
    if (type != ReaderType::kB) console::line("get epc: " + epc);
    epcs.push_back(std::move(epc));
  }
  // Moving the strings out left the vector's size unchanged, so this still tests whether a frame
  // was found. An unfinished frame in the carry also holds the print back.
  if (frames.epcs.empty() && device.DecodeCarry.empty() &&
      (type == ReaderType::kA || type == ReaderType::kC))
    console::line(windowText(data));
  return epcs;
}

std::vector<std::string> DecodeCmd(UartDevice& device) {
  return DecodeReader(ReaderType::kA, device);
}
std::vector<std::string> DecodeCmd2(UartDevice& device) {
  return DecodeReader(ReaderType::kB, device);
}
std::vector<std::string> DecodeCmd3(UartDevice& device) {
  return DecodeReader(ReaderType::kC, device);
}
std::vector<std::string> DecodeCmd4(UartDevice& device) {
  return DecodeReader(ReaderType::kD, device);
}

}  // namespace tf::device
