#include "http/tls_channel.h"

#include <openssl/ssl.h>

#include "http/tls_io.h"

namespace tf::http {

TlsChannel::TlsChannel(SSL* ssl, socket_t sock) : ssl_(ssl), sock_(sock) {
  SSL_clear_mode(ssl_, SSL_MODE_AUTO_RETRY);
}

bool TlsChannel::buffered() const {
  return SSL_pending(ssl_) > 0;
}

ssize_t TlsChannel::receive(char* data, size_t size) {
  ssize_t n = tlsRead(ssl_, data, size);
  return n == kTlsWantRead || n == kTlsWantWrite ? kRetry : n;
}

ssize_t TlsChannel::send(const char* data, size_t size) {
  // The HTTP library's client socket blocks: a write that moved nothing
  // failed.
  ssize_t n = tlsWrite(ssl_, data, size);
  return n > 0 ? n : -1;
}

}  // namespace tf::http
