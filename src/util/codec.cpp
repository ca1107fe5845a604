#include "util/codec.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <random>

namespace tf {

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64: the index of a character in that table, or -1, which base64Decode()
// reports as illegal.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, read back as four 6-bit indexes. The casts to uint8_t keep bytes
    // from 0x80 up from being sign-extended over their neighbours.
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[v >> 12 & 63]);
    out.push_back(kBase64[v >> 6 & 63]);
    out.push_back(kBase64[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes are left; the missing ones count as zero bits and "=" marks them. "Ma"
    // gives "TWE=", a single byte gives two characters and "==".
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[v >> 12 & 63]);
    out.push_back(rest == 2 ? kBase64[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  auto illegal = [](size_t at) {
    return fail("illegal base64 data at input byte " + std::to_string(at));
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  size_t i = 0;
  while (i < text.size()) {
    int values[4];
    size_t fill = 0;
    for (size_t k = 0; k < 4; ++k) {
      size_t at = i + k;
      // A group cut short is reported at the end of the text: "QUI" fails at byte 3.
      if (at >= text.size()) return illegal(text.size());
      char c = text[at];
      // Fill is accepted only in the third and fourth place; an earlier "=" falls through to the
      // lookup and fails there.
      if (c == '=' && k >= 2) {
        // Fill only at the end of the text: "x=" or "xy==" forms.
        if (k == 2 && (at + 1 >= text.size() || text[at + 1] != '=')) return illegal(at);
        fill = 4 - k;
        // Nothing may follow the fill: "QQ==QQ==" fails at byte 4.
        if (at + fill != text.size()) return illegal(at + fill);
        break;
      }
      values[k] = base64Value(c);
      if (values[k] < 0) return illegal(at);
    }
    // Places the fill covers are never read, as their values were not set. "QQ==" has 16 and 16,
    // so v >> 16 is 65, the letter A, and no further byte is written.
    uint32_t v = static_cast<uint32_t>(values[0]) << 18 | static_cast<uint32_t>(values[1]) << 12;
    if (fill < 2) v |= static_cast<uint32_t>(values[2]) << 6;
    if (fill < 1) v |= static_cast<uint32_t>(values[3]);
    out.push_back(static_cast<char>(v >> 16));
    if (fill < 2) out.push_back(static_cast<char>(v >> 8 & 255));
    if (fill < 1) out.push_back(static_cast<char>(v & 255));
    i += 4;
  }
  return out;
}

std::string hexUpper(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    // Unsigned first, since a negative char would shift to a negative table index.
    auto v = static_cast<uint8_t>(b);
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
  return out;
}

Result<std::string> hexDecode(std::string_view text) {
  // Checked before the loop, which reads text[i + 1] without a bound check.
  if (text.size() % 2 != 0) return fail("encoding/hex: odd length hex string");
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) {
      // Reports the first bad digit of the pair: "4g" gives "U+0067 'g'".
      char bad = hi < 0 ? text[i] : text[i + 1];
      return fail(std::string("encoding/hex: invalid byte: U+00") +
                  "0123456789ABCDEF"[(bad >> 4) & 15] + "0123456789ABCDEF"[bad & 15] + " '" + bad +
                  "'");
    }
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

std::string md5Hex(std::string_view bytes) {
  // Sized for the largest digest of the library; `length` tells how many bytes MD5 filled, and
  // only those are written out.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 15]);
  }
  return out;
}

std::string sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string newUuid() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    // The pool could not be read; fall back to the system's random device.
    std::random_device device;
    for (auto& byte : b) byte = static_cast<unsigned char>(device());
  }
  // The upper four bits become version 4 and, in byte 8, the top two bits become the variant 10. A
  // random 0xB7 in byte 6 turns into 0x47; the other bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    // Hyphens before these bytes give the groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[b[i] >> 4]);
    out.push_back(kDigits[b[i] & 15]);
  }
  return out;
}

Result<std::string> secureRandomBytes(size_t count) {
  std::string out(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    return fail("the system's random source cannot be read");
  return out;
}

}  // namespace tf
