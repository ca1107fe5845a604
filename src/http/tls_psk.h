// TLS 1.3 with a pre-shared key: how the stations of one event reach each
// other. The key is derived from the event's key, which only the paired
// stations hold; a connection completes its handshake only between two
// holders of it, so one handshake both proves the caller and encrypts what
// it sends. Nothing else is offered or taken:
//  - TLS 1.3 only, the suite TLS_AES_128_GCM_SHA256, the key exchanged with
//    (EC)DHE beside the key (psk_dhe_ke), so recorded traffic stays sealed
//    even if the key is learned later;
//  - no certificate on either side (a server that shows one is refused);
//  - no session tickets, no resumption, no early data: a recorded
//    connection replayed later never gets past its handshake.
// The identity sent in the clear names the key (a digest of it), never the
// key itself.
//
// Thread-safety: a TlsServerContext may be used by many connections at once;
// a TlsServerSession belongs to the connection's worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/tls_io.h"
#include "platform/socket_io.h"
#include "util/error.h"

namespace tf::http {

struct PresharedKey {
  // Sent in the clear: "tf1-" and 16 hexadecimal digits of a digest of the key.
  std::string identity;
  // 32 bytes.
  std::string secret;
};

// The TLS key of an event's stations, derived from the event's key (its raw
// bytes). Two stations holding the same event key derive the same.
PresharedKey presharedKeyFor(std::string_view eventKey);

// The name of an event key shown to operators so that they can compare two
// stations: 8 upper-case hexadecimal digits in two groups ("3F2A-91C0").
std::string keyFingerprint(std::string_view eventKey);

// Finds the secret of a client's identity; none when this station holds no
// such key. Called on the connection's worker during each handshake: it must
// not wait on anything slow (never the request lock).
using PresharedKeyLookup = std::function<std::optional<std::string>(std::string_view identity)>;

// The server side's settings, shared by its connections.
class TlsServerContext {
 public:
  static Result<std::shared_ptr<TlsServerContext>> make(PresharedKeyLookup lookup);
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext&) = delete;
  TlsServerContext& operator=(const TlsServerContext&) = delete;

  struct State;

 private:
  explicit TlsServerContext(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend class TlsServerSession;
};

// One accepted connection. The socket is switched to non-blocking use: every
// wait happens in the caller, with the caller's deadlines.
class TlsServerSession {
 public:
  // What a read or write did besides moving bytes.
  static constexpr std::ptrdiff_t kWantRead = kTlsWantRead;    // wait until readable, then again
  static constexpr std::ptrdiff_t kWantWrite = kTlsWantWrite;  // wait until writable, then again

  TlsServerSession(const TlsServerContext& context, platform::SocketHandle sock);
  // Frees the session without a closing alert (see closeGracefully).
  ~TlsServerSession();
  TlsServerSession(const TlsServerSession&) = delete;
  TlsServerSession& operator=(const TlsServerSession&) = delete;

  // Runs the handshake, waiting on the socket at most `limit` in all; false
  // when it failed (the client holds no key of this station, spoke no TLS,
  // went silent or away).
  bool handshake(std::chrono::milliseconds limit);
  // Bytes read (>0), 0 when the client closed, -1 on failure, or one of the
  // wants above.
  std::ptrdiff_t read(char* data, size_t size);
  std::ptrdiff_t write(const char* data, size_t size);
  // Whether decrypted bytes wait in the session already (a record received
  // only in part is none).
  bool pending() const;
  // Whether the station still holds the key the handshake was made with: a
  // new key, or another event file, ends what connections of the old key
  // may do.
  bool keyStillHeld() const;
  // Sends the closing alert once, without waiting. Left out when a
  // connection closes idle, so that a client that kept it sees it closed
  // (not an alert that looks like an answer) before it sends again.
  void closeGracefully();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Sets up a client's TLS settings (an SSL_CTX) to speak only as a holder of
// `key`; `key` must outlive every connection made with them. The server must
// complete the handshake with that key: one that shows a certificate, or
// does not take the key, is refused.
Result<void> usePresharedKey(void* sslContext, const PresharedKey* key);

// Whether the last failed TLS handshake on this thread ended because the peer
// refused it or was refused for showing no key (an alert, or a certificate
// where none may be); clears the thread's OpenSSL errors. False for a
// handshake that only timed out or lost its connection.
bool lastHandshakeRefused();

}  // namespace tf::http
