// The timing devices' text protocol: a message into its fields and a
// command into its text.
#include "device/timing_protocol.h"

#include <gtest/gtest.h>

namespace tf::device {
namespace {

TEST(SocketDecodeFormat, FieldsAndParameters) {
  auto message = socketDecodeFormat("M7@epc@12@2024-05-01_08:30:00.250,E28011,55");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->MachineId, "M7");
  EXPECT_EQ(message->Cmd, "epc");
  EXPECT_EQ(message->CmdSN, "12");
  EXPECT_EQ(message->Params, (std::vector<std::string>{"2024-05-01_08:30:00.250", "E28011", "55"}));
  // Nothing after the last @ still gives one parameter, the empty text, not an empty list.
  EXPECT_EQ(socketDecodeFormat("M7@x@1@")->Params, std::vector<std::string>{""});
  // Leading line breaks are not trimmed; they become part of the machine id.
  EXPECT_EQ(socketDecodeFormat("\r\nM7@x@1@;")->MachineId, "\r\nM7");
  // A message needs exactly three @ signs: two here and four in the next line are both refused.
  EXPECT_FALSE(socketDecodeFormat("M7@x@1"));
  EXPECT_FALSE(socketDecodeFormat("M7@x@1@2@3"));
  EXPECT_FALSE(socketDecodeFormat(""));
}

TEST(SocketEncode, CommandTextDecodesBack) {
  std::string text = socketEncode("M7", "machineState", "4", "1,2");
  EXPECT_EQ(text, "M7@machineState@4@1,2;");
  auto back = socketDecodeFormat(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Cmd, "machineState");
  // The closing semicolon that socketEncode adds is dropped in decoding, or the last parameter
  // would be "2;".
  EXPECT_EQ(back->Params, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(socketEncode("M7", "gunTime", "1", ""), "M7@gunTime@1@;");
}

}  // namespace
}  // namespace tf::device
