// The pairing code: how an extension station takes the event's key from its
// host. The host's Stations screen shows it as text and as a QR code; the
// extension's Stations screen takes it once, typed or read by the desk's
// barcode scanner (which types what it reads). It carries the event's key
// and the host's TLS port, with a check against typing errors:
//
//   TF1-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX
//
// "TF1" names the form; the 32 characters after it are the base32 (RFC 4648
// alphabet, upper case) of 20 bytes: the 16 bytes of the key, the port in
// two bytes (high byte first) and two check bytes (the start of a SHA-256
// digest of the 18 before). Only upper-case letters, digits and "-" occur,
// so the QR code is small (its alphanumeric mode). Reading takes lower case,
// blanks and dashes anywhere, and the digits 0, 1 and 8 typed for O, I and B.
//
// The code is the key: whoever reads it can pair a station with the event.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace tf::desk {

struct PairingCode {
  std::string key;  // raw bytes
  int tlsPort = 0;
};

// The code of a 16-byte key and a port.
std::string formatPairingCode(const PairingCode& code);

// Reads a code as typed or scanned; fails with a message for the operator
// (not a pairing code, incomplete, a typing error).
Result<PairingCode> parsePairingCode(std::string_view text);

}  // namespace tf::desk
