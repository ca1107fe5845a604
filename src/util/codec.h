// Byte codecs: base64 (standard alphabet with "=" fill), hexadecimal, MD5,
// random UUIDs (version 4), SHA-256, random bytes for secrets.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace tf {

std::string base64Encode(std::string_view bytes);
// Strict decoding: any character outside the alphabet, a missing fill or a
// wrong length fails with "illegal base64 data at input byte N".
Result<std::string> base64Decode(std::string_view text);

// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

// Upper-case hexadecimal digits, no separators.
std::string hexUpper(std::string_view bytes);
// Decodes pairs of hexadecimal digits (either case); fails on an odd length or
// a character that is no digit.
Result<std::string> hexDecode(std::string_view text);

// Lower-case hexadecimal MD5 digest, 32 characters.
std::string md5Hex(std::string_view bytes);

// The SHA-256 digest, 32 raw bytes.
std::string sha256(std::string_view bytes);

// A random version-4 UUID as 36 lower-case hyphenated characters.
std::string newUuid();

// `count` bytes from the system's cryptographic random source, for keys;
// fails when it cannot be read (there is no weaker fallback).
Result<std::string> secureRandomBytes(size_t count);

}  // namespace tf
