#include "http/tls_channel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <limits>

namespace tf::http {

namespace {

int chunkOf(size_t size) {
  return static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

TlsChannel::TlsChannel(SSL* ssl, socket_t sock) : ssl_(ssl), sock_(sock) {
  SSL_clear_mode(ssl_, SSL_MODE_AUTO_RETRY);
}

bool TlsChannel::buffered() const {
  return SSL_pending(ssl_) > 0;
}

ssize_t TlsChannel::receive(char* data, size_t size) {
  int n = SSL_read(ssl_, data, chunkOf(size));
  if (n > 0) return n;
  switch (SSL_get_error(ssl_, n)) {
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return kRetry;
    default:
      ERR_clear_error();
      return -1;
  }
}

ssize_t TlsChannel::send(const char* data, size_t size) {
  int n = SSL_write(ssl_, data, chunkOf(size));
  if (n > 0) return n;
  ERR_clear_error();
  return -1;
}

}  // namespace tf::http
