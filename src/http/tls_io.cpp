#include "http/tls_io.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>

namespace tf::http {

namespace {

int clampToInt(size_t size) {
  return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

std::ptrdiff_t outcomeOf(SSL* ssl, int result) {
  if (result > 0) return result;
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
      return kTlsWantRead;
    case SSL_ERROR_WANT_WRITE:
      return kTlsWantWrite;
    case SSL_ERROR_ZERO_RETURN:
      return 0;
    case SSL_ERROR_SYSCALL:
      // The connection ended without a closing alert.
      ERR_clear_error();
      return result == 0 ? 0 : -1;
    default:
      ERR_clear_error();
      return -1;
  }
}

}  // namespace

std::ptrdiff_t tlsRead(SSL* ssl, char* data, size_t size) {
  ERR_clear_error();
  return outcomeOf(ssl, SSL_read(ssl, data, clampToInt(size)));
}

std::ptrdiff_t tlsWrite(SSL* ssl, const char* data, size_t size) {
  ERR_clear_error();
  return outcomeOf(ssl, SSL_write(ssl, data, clampToInt(size)));
}

}  // namespace tf::http
