// The reader frame decoders on bytes, and end to end through a real
// pseudo-terminal and a UartDevice.
#include "device/desktop_reader.h"

#include <gtest/gtest.h>

#include "support/peers.h"

namespace tf::device {
namespace {

using namespace std::string_literals;
using test::bytes;

// The default byte differs from the first byte of the frames built in these tests, so filler is
// not mistaken for the start of a frame.
std::string filler(size_t n, char c = '\x77') {
  return std::string(n, c);
}

// Type and version have to match as a pair, letter case included: a known type with another
// reader's version is no reader.
TEST(ReaderType, OnlyTheExactPairsAreReaders) {
  struct Case {
    const char* type;
    const char* version;
    std::optional<ReaderType> want;
  } cases[] = {
      {"desktopReaderA", "1", ReaderType::kA}, {"desktopReaderB", "2", ReaderType::kB},
      {"desktopReaderC", "3", ReaderType::kC}, {"desktopReaderD", "4", ReaderType::kD},
      {"desktopReaderA", "2", std::nullopt},   {"desktopReaderC", "4", std::nullopt},
      {"desktopreadera", "1", std::nullopt},   {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readerTypeOf(c.type, c.version), c.want) << c.type << c.version;
}

TEST(ReaderType, StartAndStopFrames) {
  EXPECT_EQ(startFrame(ReaderType::kA), bytes({0x52, 0x46, 0, 0, 0, 0x21, 0, 0, 0x47}));
  EXPECT_EQ(stopFrame(ReaderType::kA), bytes({0x52, 0x46, 0, 0, 0, 0x23, 0, 0, 0x45}));
  // This reader type has one and the same frame for start and stop, so the frame alone does not
  // tell which was meant.
  EXPECT_EQ(startFrame(ReaderType::kB), stopFrame(ReaderType::kB));
  EXPECT_EQ(startFrame(ReaderType::kC),
            bytes({0xA5, 0x5A, 0, 0x0A, 0x82, 0x27, 0x10, 0xBF, 0x0D, 0x0A}));
  EXPECT_EQ(stopFrame(ReaderType::kC), bytes({0xA5, 0x5A, 0, 0x08, 0x8C, 0x84, 0x0D, 0x0A}));
  EXPECT_EQ(startFrame(ReaderType::kD), bytes({0xFE, 0x04, 0x11, 0x19}));
  EXPECT_EQ(stopFrame(ReaderType::kD), bytes({0xFE, 0x04, 0x12, 0x1A}));
}

// One input with what decoding should give: epcs in the order of their frames, as upper-case hex
// without blanks.
struct FrameCase {
  const char* name;
  ReaderType type;
  std::string data;
  std::vector<std::string> epcs;
  size_t carried;  // bytes left for the next take
};

TEST(DecodeFrames, FindsEveryCompleteFrameAndKeepsAnUnfinishedOne) {
  // Three header bytes, eight that are skipped, then the count of EPC bytes, here 4: the whole
  // frame is 3 + 8 + 1 + 4 = 16 bytes.
  const std::string a = bytes({0x52, 0x46, 0x02}) + filler(8) + bytes({4, 0xDE, 0xAD, 0xBE, 0xEF});
  // The first byte decides the EPC length, and the EPC starts at index 6: 0x0B (11) gives 4 bytes,
  // 0x13 (19) gives 12.
  const std::string b = bytes({0x0B, 0x00, 0x01, 9, 9, 9, 0x11, 0x22, 0x33, 0x44});
  const std::string c = bytes({0xA5, 0x5A, 0x00, 9, 9, 9, 9, 1, 2, 3, 4});
  // For type D the second byte less four is the EPC length: 6 gives 2 bytes, 18 gives 14, and 4
  // gives an empty entry, not a missing one. In the cut A case the three bytes before the header
  // are dropped and the 14 of the unfinished frame stay.
  const FrameCase cases[] = {
      {"A with trailing bytes", ReaderType::kA, a + filler(8), {"DEADBEEF"}, 0},
      {"A shorter than twenty bytes",
       ReaderType::kA,
       bytes({0x52, 0x46, 0x02}) + filler(8) + bytes({1, 0xAB}),
       {"AB"},
       0},
      {"A whose EPC has not fully come", ReaderType::kA, filler(3) + a.substr(0, 14), {}, 14},
      {"A header cut after two bytes", ReaderType::kA, a + bytes({0x52, 0x46}), {"DEADBEEF"}, 2},
      {"two A frames in one take", ReaderType::kA, a + filler(2) + a, {"DEADBEEF", "DEADBEEF"}, 0},
      {"B of eleven", ReaderType::kB, b + filler(10), {"11223344"}, 0},
      {"B of nineteen: twelve EPC bytes",
       ReaderType::kB,
       bytes({0x13, 0, 1, 9, 9, 9}) + "ABCDEFGHIJKL" + filler(4),
       {"4142434445464748494A4B4C"},
       0},
      {"B length byte not in the set", ReaderType::kB, bytes({0x0C, 0, 1}) + filler(20), {}, 0},
      {"C", ReaderType::kC, c + filler(9), {"01020304"}, 0},
      {"D of six", ReaderType::kD, bytes({0xFE, 0x06, 0x10, 0xAB, 0xCD, 0x00}), {"ABCD"}, 0},
      {"D of eighteen: fourteen EPC bytes",
       ReaderType::kD,
       bytes({0xFE, 0x12, 0x10}) + "ABCDEFGHIJKLMN",
       {"4142434445464748494A4B4C4D4E"},
       0},
      {"D of four has no EPC", ReaderType::kD, bytes({0xFE, 0x04, 0x10, 1, 2, 3}), {""}, 0},
      {"garbage", ReaderType::kC, filler(300, '\x01'), {}, 0},
      {"nothing", ReaderType::kA, "", {}, 0},
  };
  for (const auto& c : cases) {
    DecodedFrames got = decodeFrames(c.type, c.data);
    EXPECT_EQ(got.epcs, c.epcs) << c.name;
    // What lies behind consumed has to be put in front of the next take, so noise must count as
    // consumed while a started frame must not.
    EXPECT_EQ(c.data.size() - got.consumed, c.carried) << c.name;
  }
}

TEST(DecodeFrames, CarriedBytesAreBoundedByTheLongestFrame) {
  // A type A header that announces 255 EPC bytes holds at most 267 bytes.
  std::string data = bytes({0x52, 0x46, 0x02}) + filler(8) + bytes({0xFF}) + filler(250);
  DecodedFrames got = decodeFrames(ReaderType::kA, data);
  EXPECT_TRUE(got.epcs.empty());
  // 3 + 8 + 1 + 250 = 262 bytes are five short of the frame, so nothing is consumed yet.
  EXPECT_EQ(data.size() - got.consumed, data.size());
  data += filler(5);
  got = decodeFrames(ReaderType::kA, data);
  ASSERT_EQ(got.epcs.size(), 1u);
  // Two hex digits for each of the 255 bytes.
  EXPECT_EQ(got.epcs[0].size(), 510u);
  EXPECT_EQ(got.consumed, 267u);
}

// A reader on a pseudo-terminal: frames split over two takes, two frames in
// one take, all come out in order.
TEST(DecodeReader, FramesSplitOverTakesAreNotLost) {
  test::PseudoTerminal reader;
  UartDevice device;
  device.Open(reader.slaveName(), 115200);
  ASSERT_FALSE(device.Err()) << *device.Err();

  // The frame proper is 3 + 8 + 1 + 2 = 14 bytes; the three filler bytes behind it make 17.
  const std::string frame1 =
      bytes({0x52, 0x46, 0x02}) + filler(8) + bytes({2, 0x01, 0x02}) + filler(3);
  const std::string frame2 =
      bytes({0x52, 0x46, 0x02}) + filler(8) + bytes({2, 0x03, 0x04}) + filler(3);
  std::vector<std::string> got;
  // DecodeCmd empties the receive buffer, so the number to wait for counts only newly written
  // bytes, not those carried over. A failed ASSERT in here leaves just the lambda.
  auto take = [&](size_t expectAtLeast) {
    ASSERT_TRUE(test::eventually([&] { return device.PeekRx().size() >= expectAtLeast; }));
    for (auto& epc : DecodeCmd(device)) got.push_back(epc);
  };
  // 13 bytes end after the first of two EPC bytes, so the frame is one byte short.
  reader.write(frame1.substr(0, 13));
  take(13);
  EXPECT_TRUE(got.empty());
  // The unfinished start is kept in the device itself, which is how separate DecodeCmd calls share
  // it.
  EXPECT_EQ(device.DecodeCarry.size(), 13u);
  // One take now ends the first frame, holds the whole second and starts a third with two header
  // bytes: 4 + 17 + 2 = 23 bytes.
  reader.write(frame1.substr(13) + frame2 + frame1.substr(0, 2));
  take(frame1.size() - 13 + frame2.size() + 2);
  reader.write(frame1.substr(2));
  take(frame1.size() - 2);
  EXPECT_EQ(got, (std::vector<std::string>{"0102", "0304", "0102"}));
  EXPECT_TRUE(DecodeCmd(device).empty());  // nothing new: nothing taken
  EXPECT_TRUE(device.Close());
}

}  // namespace
}  // namespace tf::device
