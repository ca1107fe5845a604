#include "desk/pairing_code.h"

#include <gtest/gtest.h>

namespace tf::desk {
namespace {

const std::string kKey = "\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10";

TEST(PairingCode, ReadsBackWhatItWritesAsTypedOrScanned) {
  const std::string code = formatPairingCode({kKey, 8810});
  ASSERT_EQ(code.size(), 3u + 8 * 5);
  EXPECT_TRUE(code.starts_with("TF1-"));
  for (char c : code)
    EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7') || c == '-' || c == '1') << c;
  std::string typed;
  for (char c : code) {
    if (c == '-')
      typed += "  ";
    else if (c == 'O')
      typed += '0';
    else if (c == 'I')
      typed += '1';
    else
      typed += static_cast<char>(std::tolower(c));
  }
  for (const std::string& text : {code, typed, code + "\r\n"}) {
    auto read = parsePairingCode(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message;
    EXPECT_EQ(read->key, kKey);
    EXPECT_EQ(read->tlsPort, 8810);
  }
  EXPECT_EQ(parsePairingCode(formatPairingCode({kKey, 65535}))->tlsPort, 65535);
}

TEST(PairingCode, RefusesWhatIsNoWholeCodeOrHasATypingError) {
  const std::string code = formatPairingCode({kKey, 8810});
  std::string swapped = code;
  std::swap(swapped[5], swapped[6]);
  if (swapped == code) std::swap(swapped[5], swapped[7]);
  struct Case {
    std::string text, says;
  };
  for (const auto& c : std::vector<Case>{
           {"", "no pairing code"},
           {"TF2-" + code.substr(4), "no pairing code"},
           {code.substr(0, code.size() - 1), "not complete"},
           {code + "A", "not complete"},
           {code.substr(0, code.size() - 1) + "#", "cannot have"},
           {swapped, "typing error"},
           {formatPairingCode({kKey, 0}), "no port"},
       }) {
    auto read = parsePairingCode(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().message.find(c.says), std::string::npos) << read.error().message;
  }
}

}  // namespace
}  // namespace tf::desk
