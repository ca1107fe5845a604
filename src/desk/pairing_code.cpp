#include "desk/pairing_code.h"

#include "model/pairing.h"
#include "util/codec.h"

namespace tf::desk {

namespace {

constexpr std::string_view kPrefix = "TF1";
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr size_t kBytes = kEventKeyBytes + 4;
constexpr size_t kCharacters = kBytes * 8 / 5;
static_assert(kBytes * 8 % 5 == 0, "the code needs no fill");

std::string checkOf(std::string_view keyAndPort) {
  return sha256(std::string("tessaform pairing code ").append(keyAndPort)).substr(0, 2);
}

std::string base32(std::string_view bytes) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out.push_back(kAlphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  return out;
}

int valueOf(char c) {
  if (c == '0') c = 'O';
  if (c == '1') c = 'I';
  if (c == '8') c = 'B';
  auto at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string formatPairingCode(const PairingCode& code) {
  std::string payload = code.key;
  payload.push_back(static_cast<char>((code.tlsPort >> 8) & 0xFF));
  payload.push_back(static_cast<char>(code.tlsPort & 0xFF));
  payload += checkOf(payload);
  const std::string body = base32(payload);
  std::string out(kPrefix);
  for (size_t i = 0; i < body.size(); i += 4) out.append("-").append(body.substr(i, 4));
  return out;
}

Result<PairingCode> parsePairingCode(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\t' || c == '\r' || c == '\n') continue;
    cleaned.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (!cleaned.starts_with(kPrefix))
    return fail("this is no pairing code: a pairing code starts with TF1");
  std::string_view body = std::string_view(cleaned).substr(kPrefix.size());
  if (body.size() != kCharacters)
    return fail("the pairing code is not complete: it has " + std::to_string(body.size()) +
                " of its " + std::to_string(kCharacters) + " characters after TF1");
  std::string bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : body) {
    int value = valueOf(c);
    if (value < 0)
      return fail(std::string("the pairing code holds a character it cannot have: ") + c);
    buffer = (buffer << 5) | static_cast<uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      bytes.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  const std::string_view keyAndPort = std::string_view(bytes).substr(0, kBytes - 2);
  if (checkOf(keyAndPort) != bytes.substr(kBytes - 2))
    return fail("the pairing code has a typing error: check it against the host's screen");
  PairingCode code;
  code.key = std::string(keyAndPort.substr(0, kEventKeyBytes));
  code.tlsPort = (static_cast<unsigned char>(bytes[kEventKeyBytes]) << 8) |
                 static_cast<unsigned char>(bytes[kEventKeyBytes + 1]);
  if (code.tlsPort == 0) return fail("the pairing code names no port");
  return code;
}

}  // namespace tf::desk
