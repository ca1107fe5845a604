/*
 * Checks the text encodings, the MD5 digest and the UUID generator against fixed values, round
 * trips and malformed input.
 */
#include "util/codec.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tf {
namespace {

TEST(Codec, Base64RoundTripsEveryLength) {
  std::string bytes;
  // Grows from 0 to 9 bytes, so each remainder modulo 3, and with it each padding length, is met;
  // the bytes all have the high bit set.
  for (int i = 0; i < 10; ++i) {
    auto encoded = base64Encode(bytes);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(base64Decode(encoded).value(), bytes);
    bytes.push_back(static_cast<char>(0xF0 + i));
  }
  EXPECT_EQ(base64Encode("abc"), "YWJj");
  EXPECT_EQ(base64Encode("ab"), "YWI=");
}

TEST(Codec, Base64DecodingIsStrict) {
  for (const char* bad : {"YWJ", "YW=j", "Y===", "YWJj!", "YWI", "YWI=YWJj", "YQ"}) {
    auto decoded = base64Decode(bad);
    ASSERT_FALSE(decoded) << bad;
    EXPECT_NE(decoded.error().message.find("illegal base64 data at input byte "),
              std::string::npos);
  }
  // The position counts from zero: "YWJj" fills 0 to 3, so the stray character is at 4.
  EXPECT_EQ(base64Decode("YWJj!").error().message, "illegal base64 data at input byte 4");
}

TEST(Codec, Hex) {
  // The explicit length is needed because the leading zero byte would end a C string.
  EXPECT_EQ(hexUpper(std::string("\x00\x9f\xe2", 3)), "009FE2");
  EXPECT_EQ(hexDecode("009fE2").value(), std::string("\x00\x9f\xe2", 3));
  EXPECT_FALSE(hexDecode("0"));
  EXPECT_FALSE(hexDecode("zz"));
}

TEST(Codec, Md5IsLowerCaseHex) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("slugA001"), md5Hex(std::string("slug") + "A001"));
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Codec, UuidsAreRandomVersionFour) {
  // The fixed 4 is the version digit; 8, 9, a or b carries the variant bits.
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto uuid = newUuid();
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace tf
