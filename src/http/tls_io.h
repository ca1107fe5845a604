// One read or one write on a TLS connection whose handshake is done (an
// OpenSSL SSL object), told as a count or as what it waits for, whichever
// side of the connection this station is and however its socket blocks.
// The SSL object stays its owner's; use it on one thread at a time.
#pragma once

#include <cstddef>

typedef struct ssl_st SSL;

namespace tf::http {

// What a read or a write did besides moving bytes.
inline constexpr std::ptrdiff_t kTlsWantRead = -2;   // wait until readable, then again
inline constexpr std::ptrdiff_t kTlsWantWrite = -3;  // wait until writable, then again

// Bytes moved (>0), 0 when the peer closed, -1 on failure, or one of the
// wants above. At most INT_MAX bytes a call. The thread's OpenSSL errors are
// cleared before the call and after a failure.
std::ptrdiff_t tlsRead(SSL* ssl, char* data, size_t size);
std::ptrdiff_t tlsWrite(SSL* ssl, const char* data, size_t size);

}  // namespace tf::http
