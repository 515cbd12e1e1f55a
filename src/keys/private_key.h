// A private key read from the bytes of a key file, for signing and for
// matching a certificate.
#pragma once

#include <string_view>

#include "keys/openssl_handles.h"
#include "keys/result_code.h"

namespace nimbra::keys {

struct PrivateKey {
  ResultCode code = ResultCode::Ok;
  PkeyPtr key;  // set only when code is Ok
};

// True when the bytes are PEM text (they hold a "-----BEGIN " line) rather
// than DER.
bool is_pem_text(std::string_view bytes) noexcept;

// An unencrypted PEM private key. Never asks for a password, so an encrypted
// PEM key gives ReadKey, like anything else that is no key.
PrivateKey read_pem_private_key(std::string_view pem);

// PEM text as above; anything else is read as a password-protected PKCS #8
// DER key (a .key file), with the result codes of the key conversion.
PrivateKey read_private_key(std::string_view bytes, std::string_view password);

}  // namespace nimbra::keys
