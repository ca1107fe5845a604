// TlsChannel: a TLS connection as a ByteChannel, once its handshake is done:
// the bytes the peer sends, decoded, and the bytes sent to it, encrypted.
// The SSL object and the socket stay their owner's.
#pragma once

#include "http/message_buffer.h"

typedef struct ssl_st SSL;

namespace tf::http {

class TlsChannel final : public ByteChannel {
 public:
  // Makes a read that took in no data (a session ticket) give kRetry at
  // once, so that the caller's wait, not the socket's, bounds it.
  TlsChannel(SSL* ssl, socket_t sock);
  socket_t socket() const override { return sock_; }
  bool buffered() const override;
  ssize_t receive(char* data, size_t size) override;
  ssize_t send(const char* data, size_t size) override;

 private:
  SSL* ssl_;
  socket_t sock_;
};

}  // namespace tf::http
