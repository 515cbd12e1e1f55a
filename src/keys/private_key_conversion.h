// Password-protected PKCS #8 DER private key to unencrypted PEM text.
#pragma once

#include <openssl/bio.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "keys/openssl_handles.h"
#include "keys/private_key.h"
#include "keys/result_code.h"
#include "platform/secure_memory.h"

namespace nimbra::keys {

struct KeyConversion {
  ResultCode code = ResultCode::Ok;
  platform::SecretBytes pem;  // set only when code is Ok; no terminator
};

// Key files are a few kilobytes; anything larger is no key (ReadKey).
inline constexpr std::size_t kMaxKeyFileSize = 64 * 1024;

// Converts the key file at `key_file_name` (bytes of a path) with the
// password bytes. Anything but a regular file is OpenInput. Opens and closes
// its own crypto scope; CryptoScopeError passes through.
KeyConversion ConvertPrivateKey(const std::string& key_file_name, std::string_view password);

// The same conversion over an already opened source of DER bytes.
KeyConversion convert_private_key_from(BIO* source, std::string_view password);

// The key of that conversion, before it is written as PEM; the same codes.
PrivateKey decrypt_private_key_from(BIO* source, std::string_view password);

// The decrypted PrivateKeyInfo of an envelope, and its defect indicator.
struct DecryptedKeyInfo {
  bool decrypted = false;  // the password opened the envelope
  int broken = 0;          // the legacy defect indicator of the plaintext
  Pkcs8InfoPtr info;       // null when the plaintext is no PrivateKeyInfo
};

// Decrypts the envelope with the password; the plaintext is wiped before it
// is freed, whatever the outcome.
DecryptedKeyInfo DecryptPkcs8(const X509_SIG* envelope, std::string_view password);

}  // namespace nimbra::keys
