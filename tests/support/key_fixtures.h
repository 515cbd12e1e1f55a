// Keys, certificates and key files made for the tests with the openssl
// command line (and, for the legacy broken encodings, with libcrypto), once
// per test binary, in a private temporary directory.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace nimbra::test {

struct KeyFixtures {
  TempDir dir;
  std::string password = "s3cret-pw";

  std::string rsa1024_pem, rsa2048_pem;        // unencrypted PKCS #8 PEM
  std::string rsa1024_public, rsa2048_public;  // public key PEM files
  std::string des3_der;        // PBES2 + DES-EDE3-CBC, as the tax authority writes them (2048-bit key)
  std::string aes256_der;      // PBES2 + AES-256-CBC
  std::string sha1_3des_der;   // PBE-SHA1-3DES (PKCS #12 scheme)
  std::string unencrypted_der; // PKCS #8 PrivateKeyInfo, no encryption
  std::string pem_as_key;      // a PEM file handed over as key file
  std::string ec_der;          // encrypted EC key
  std::string ec_pem;          // unencrypted EC key PEM
  std::string encrypted_pem;   // password-protected PEM
  std::string certificate_pem; // a certificate, not a key
  std::string broken_no_octet, broken_dsa_params, broken_dsa_public;  // legacy encodings
  std::string unknown_algorithm_der;  // decrypts to key information of no known algorithm
  std::string garbage_plaintext_der;  // decrypts to bytes that are no key information

  // Built once; every test of the binary shares it.
  static const KeyFixtures& get();

  std::string file_text(const std::string& path) const;

 private:
  KeyFixtures();
};

// A new RSA key of `bits` bits as unencrypted PKCS #8 PEM text, made with
// libcrypto (quicker than the command line when a test wants several).
std::string new_rsa_pem(int bits);

}  // namespace nimbra::test
