#include "http/tls_psk.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>

#include <array>

#include "http/openssl_error.h"
#include "http/tls_io.h"

namespace tf::http {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSuite = "TLS_AES_128_GCM_SHA256";
// The suite's code point, for building the session a key stands for.
constexpr unsigned char kSuiteId[] = {0x13, 0x01};

std::array<unsigned char, 32> hmacSha256(std::string_view key, std::string_view label) {
  std::array<unsigned char, 32> out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(label.data()), label.size(), out.data(), &length);
  return out;
}

std::string hexOf(const unsigned char* bytes, size_t count, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// A TLS 1.3 session standing for the key: what both sides hand OpenSSL as
// the external pre-shared key.
SSL_SESSION* sessionFor(SSL* ssl, const std::string& secret) {
  const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, kSuiteId);
  if (!cipher) return nullptr;
  SSL_SESSION* session = SSL_SESSION_new();
  if (!session) return nullptr;
  if (SSL_SESSION_set1_master_key(session, reinterpret_cast<const unsigned char*>(secret.data()),
                                  secret.size()) != 1 ||
      SSL_SESSION_set_cipher(session, cipher) != 1 ||
      SSL_SESSION_set_protocol_version(session, TLS1_3_VERSION) != 1) {
    SSL_SESSION_free(session);
    return nullptr;
  }
  return session;
}

// What both sides allow: TLS 1.3, the one suite, the usual fast groups for
// the key exchange, no tickets, no cache.
bool restrictToPresharedKey(SSL_CTX* ctx) {
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET | SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return SSL_CTX_set1_groups_list(ctx, "X25519:P-256") == 1 &&
         SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) == 1 &&
         SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) == 1 &&
         SSL_CTX_set_ciphersuites(ctx, kSuite) == 1;
}

std::string opensslFailure(std::string_view what) {
  return std::string(what) + ": " + opensslErrorText();
}

}  // namespace

PresharedKey presharedKeyFor(std::string_view eventKey) {
  auto name = hmacSha256(eventKey, "tessaform station key id");
  auto secret = hmacSha256(eventKey, "tessaform station tls key");
  return {"tf1-" + hexOf(name.data(), 8, false),
          std::string(reinterpret_cast<const char*>(secret.data()), secret.size())};
}

std::string keyFingerprint(std::string_view eventKey) {
  auto name = hmacSha256(eventKey, "tessaform station key id");
  std::string hex = hexOf(name.data(), 4, true);
  return hex.substr(0, 4) + "-" + hex.substr(4);
}

struct TlsServerContext::State {
  SSL_CTX* ctx = nullptr;
  PresharedKeyLookup lookup;
  ~State() { SSL_CTX_free(ctx); }
};

namespace {

// The identity of the key a session's handshake took, kept with the session.
int identityIndex() {
  static const int index = SSL_get_ex_new_index(
      0, nullptr, nullptr, nullptr, [](void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<std::string*>(data);
      });
  return index;
}

}  // namespace

TlsServerContext::TlsServerContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
TlsServerContext::~TlsServerContext() = default;

Result<std::shared_ptr<TlsServerContext>> TlsServerContext::make(PresharedKeyLookup lookup) {
  auto state = std::make_unique<State>();
  state->lookup = std::move(lookup);
  state->ctx = SSL_CTX_new(TLS_server_method());
  if (!state->ctx) return fail(opensslFailure("TLS settings"));
  if (!restrictToPresharedKey(state->ctx)) return fail(opensslFailure("TLS settings"));
  SSL_CTX_set_num_tickets(state->ctx, 0);
  SSL_CTX_set_max_early_data(state->ctx, 0);
  SSL_CTX_set_recv_max_early_data(state->ctx, 0);
  SSL_CTX_set_app_data(state->ctx, state.get());
  SSL_CTX_set_psk_find_session_callback(
      state->ctx,
      [](SSL* ssl, const unsigned char* identity, size_t length, SSL_SESSION** session) -> int {
        *session = nullptr;
        auto* self = static_cast<State*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        auto secret =
            self->lookup(std::string_view(reinterpret_cast<const char*>(identity), length));
        // An unknown identity leaves the handshake without a key, and a
        // server without a certificate then refuses it.
        if (!secret) return 1;
        *session = sessionFor(ssl, *secret);
        if (!*session) return 0;
        delete static_cast<std::string*>(SSL_get_ex_data(ssl, identityIndex()));
        SSL_set_ex_data(ssl, identityIndex(),
                        new std::string(reinterpret_cast<const char*>(identity), length));
        return 1;
      });
  return std::shared_ptr<TlsServerContext>(new TlsServerContext(std::move(state)));
}

struct TlsServerSession::State {
  const TlsServerContext::State* context = nullptr;
  SSL* ssl = nullptr;
  platform::SocketHandle sock;
  bool closed = false;
  ~State() { SSL_free(ssl); }
};

TlsServerSession::TlsServerSession(const TlsServerContext& context, platform::SocketHandle sock)
    : state_(std::make_unique<State>()) {
  state_->sock = sock;
  state_->context = context.state_.get();
  identityIndex();  // made before any handshake needs it
  state_->ssl = SSL_new(context.state_->ctx);
  if (!state_->ssl) return;
  BIO* bio = BIO_new_socket(static_cast<int>(sock), BIO_NOCLOSE);
  if (!bio) {
    SSL_free(state_->ssl);
    state_->ssl = nullptr;
    return;
  }
  BIO_set_nbio(bio, 1);
  SSL_set_bio(state_->ssl, bio, bio);
  SSL_set_accept_state(state_->ssl);
}

TlsServerSession::~TlsServerSession() {
  ERR_clear_error();
}

bool TlsServerSession::handshake(std::chrono::milliseconds limit) {
  if (!state_->ssl) return false;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    ERR_clear_error();
    int done = SSL_do_handshake(state_->ssl);
    if (done == 1) return true;
    int why = SSL_get_error(state_->ssl, done);
    if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || platform::waitForSocket(state_->sock, why == SSL_ERROR_WANT_WRITE,
                                                     left) != platform::SocketWait::ready)
      break;
  }
  ERR_clear_error();
  return false;
}

std::ptrdiff_t TlsServerSession::read(char* data, size_t size) {
  if (!state_->ssl) return -1;
  return tlsRead(state_->ssl, data, size);
}

std::ptrdiff_t TlsServerSession::write(const char* data, size_t size) {
  if (!state_->ssl) return -1;
  return tlsWrite(state_->ssl, data, size);
}

bool TlsServerSession::pending() const {
  // Only decrypted bytes: a record received in part is no byte to read yet
  // (SSL_has_pending counts it, and a wait that trusted it would never wait).
  return state_->ssl && SSL_pending(state_->ssl) > 0;
}

bool TlsServerSession::keyStillHeld() const {
  if (!state_->ssl) return false;
  const auto* identity =
      static_cast<const std::string*>(SSL_get_ex_data(state_->ssl, identityIndex()));
  return identity && state_->context->lookup(*identity).has_value();
}

void TlsServerSession::closeGracefully() {
  if (!state_->ssl || state_->closed) return;
  state_->closed = true;
  ERR_clear_error();
  (void)SSL_shutdown(state_->ssl);
  ERR_clear_error();
}

Result<void> usePresharedKey(void* sslContext, const PresharedKey* key) {
  auto* ctx = static_cast<SSL_CTX*>(sslContext);
  if (!ctx || !key) return fail("no TLS settings to set up");
  if (!restrictToPresharedKey(ctx)) return fail(opensslFailure("TLS settings"));
  // A server that shows a certificate instead of taking the key is refused.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(
      ctx, [](X509_STORE_CTX*, void*) { return 0; }, nullptr);
  SSL_CTX_set_app_data(ctx, const_cast<PresharedKey*>(key));
  SSL_CTX_set_psk_use_session_callback(
      ctx,
      [](SSL* ssl, const EVP_MD* digest, const unsigned char** identity, size_t* length,
         SSL_SESSION** session) -> int {
        *session = nullptr;
        *identity = nullptr;
        *length = 0;
        const auto* own =
            static_cast<const PresharedKey*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        SSL_SESSION* made = sessionFor(ssl, own->secret);
        if (!made) return 0;
        // After a retry the server asks for a digest; the key has one only.
        if (digest && digest != SSL_CIPHER_get_handshake_digest(SSL_SESSION_get0_cipher(made))) {
          SSL_SESSION_free(made);
          return 1;
        }
        *session = made;
        *identity = reinterpret_cast<const unsigned char*>(own->identity.data());
        *length = own->identity.size();
        return 1;
      });
  return {};
}

bool lastHandshakeRefused() {
  bool refused = false;
  while (unsigned long code = ERR_get_error()) {
    if (ERR_GET_LIB(code) != ERR_LIB_SSL) continue;
    int reason = ERR_GET_REASON(code);
    // An alert the peer sent, or a certificate it showed where none may be.
    if (reason >= SSL_AD_REASON_OFFSET || reason == SSL_R_CERTIFICATE_VERIFY_FAILED) refused = true;
  }
  return refused;
}

}  // namespace tf::http
