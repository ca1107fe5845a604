/*
 * Builds a two-step certificate chain in memory: a self-signed CA, then a server certificate
 * signed with that CA's key, so the CA must exist first. The CA certificate also goes to a PEM
 * file in a fresh temporary directory, for peers that take their trust from a file. The destructor
 * frees keys and certificates and removes the directory.
 */
#include "support/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <random>
#include <stdexcept>

namespace tf::test {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// The context carries both certificates because some values are computed: "hash" digests the
// subject's public key, and "keyid" copies the issuer's subject key identifier. The key must
// therefore be set before this is called. X509_add_ext stores a copy, so the extension made here
// is freed.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                      long serial) {
  X509* cert = X509_new();
  check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour back tolerates a clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tessaform tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (!issuer) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert, signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers every field and extension set above.
  check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

}  // namespace

TestCertificates::TestCertificates() {
  caKey_ = EVP_EC_gen("P-256");
  serverKey_ = EVP_EC_gen("P-256");
  check(caKey_ && serverKey_, "EVP_EC_gen");
  std::random_device random;
  caCert_ = makeCertificate(caKey_, "Tessaform Test CA", nullptr, nullptr, 1 + random() % 100000);
  serverCert_ = makeCertificate(serverKey_, "127.0.0.1", caCert_, caKey_, 1 + random() % 100000);

  // create_directory returns false for a directory that already exists, so a name in use leads to
  // another draw.
  for (;;) {
    dir_ = std::filesystem::temp_directory_path() / ("tessaform-ca-" + std::to_string(random()));
    if (std::filesystem::create_directory(dir_)) break;
  }
  caFile_ = dir_ / "test-ca.pem";
  std::FILE* file = std::fopen(caFile_.string().c_str(), "w");
  check(file != nullptr, "open CA file");
  bool written = PEM_write_X509(file, caCert_) == 1;
  // Closed before the result is checked, so a failed write does not leave the file open.
  std::fclose(file);
  check(written, "write CA file");
}

TestCertificates::~TestCertificates() {
  X509_free(serverCert_);
  X509_free(caCert_);
  EVP_PKEY_free(serverKey_);
  EVP_PKEY_free(caKey_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace tf::test
