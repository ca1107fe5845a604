// Certificates made at test time for the HTTPS peers of the tests: a test
// certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost. The CA is written as a PEM file, which the station trusts through
// its configuration (rovaly_ca_file): certificate checks stay on.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string>

namespace tf::test {

class TestCertificates {
 public:
  // Throws std::runtime_error when OpenSSL fails.
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // Owned here; valid as long as this object.
  X509* serverCertificate() const { return serverCert_; }
  EVP_PKEY* serverKey() const { return serverKey_; }
  // The CA certificate as a PEM file.
  std::string caFile() const { return caFile_.string(); }

 private:
  EVP_PKEY* caKey_ = nullptr;
  X509* caCert_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* serverCert_ = nullptr;
  std::filesystem::path dir_;
  std::filesystem::path caFile_;
};

}  // namespace tf::test
