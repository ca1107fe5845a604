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

TEST(JsonText, Numbers) {
  std::string out;
  appendJsonInt(out, -9223372036854775807 - 1);
  out.push_back(' ');
  appendJsonUint(out, 18446744073709551615u);
  EXPECT_EQ(out, "-9223372036854775808 18446744073709551615");
}

}  // namespace
}  // namespace tf
