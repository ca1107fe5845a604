#include "util/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "util/strings.h"

namespace tf {
namespace {

TEST(JsonText, EscapesAndKeepsUtf8) {
  EXPECT_EQ(jsonString("a\"b\\c\n\t\x01"), R"("a\"b\\c\n\t\u0001")");
  EXPECT_EQ(jsonString("姓名"), "\"姓名\"");
}

TEST(JsonText, BrokenUtf8BecomesReplacementCharacters) {
  // A stray continuation byte, a truncated sequence, an overlong form and a
  // surrogate: each bad byte is replaced, the text stays valid JSON.
  std::string broken =
      "a\x80z\xE5\x90"
      "b\xC0\xAF"
      "c\xED\xA0\x80";
  std::string json = jsonString(broken);
  EXPECT_TRUE(isValidUtf8(json));
  auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed.get<std::string>().substr(0, 1), "a");
  EXPECT_NE(json.find("\xEF\xBF\xBD"), std::string::npos);
}

// Long texts are escaped a slice at a time into a string and in one go into
// room given ahead: both give the same, and valid text reads back as it was,
// whatever falls on the edge of a slice.
TEST(JsonText, LongTextsAcrossSliceEdges) {
  const std::string_view pieces[] = {"a", "runner ", "\"", "\\", "\n", "\x01", "中", "😀", "\xFF"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::string text;
    size_t broken = 0;
    for (unsigned state = seed; text.size() < 9000 + seed * 37;) {
      state = state * 1103515245 + 12345;
      const auto& piece = pieces[(state >> 16) % std::size(pieces)];
      // Few escapes and broken bytes, long plain and non-ASCII runs.
      if (piece.size() == 1 && piece != "a" && (state >> 8) % 4 != 0) continue;
      if (piece == "\xFF") ++broken;
      text += piece;
    }
    std::string appended = "x";
    appendJsonString(appended, text);
    std::string written(jsonStringRoom(text.size()), '\0');
    written.resize(static_cast<size_t>(writeJsonString(written.data(), text) - written.data()));
    ASSERT_EQ("x" + written, appended) << seed;
    ASSERT_TRUE(isValidUtf8(written)) << seed;
    const auto read = nlohmann::json::parse(written).get<std::string>();
    if (broken == 0) {
      EXPECT_EQ(read, text) << seed;
    } else {
      size_t replaced = 0;
      for (size_t at = read.find("\xEF\xBF\xBD"); at != std::string::npos;
           at = read.find("\xEF\xBF\xBD", at + 3))
        ++replaced;
      EXPECT_EQ(replaced, broken) << seed;
    }
  }
}

TEST(JsonText, Numbers) {
  std::string out;
  appendJsonInt(out, -9223372036854775807 - 1);
  out.push_back(' ');
  appendJsonUint(out, 18446744073709551615u);
  EXPECT_EQ(out, "-9223372036854775808 18446744073709551615");
}

}  // namespace
}  // namespace tf
