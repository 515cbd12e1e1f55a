// The seal of an invoice: RSA PKCS #1 v1.5 over a digest (MD5 for the
// original seal) of the UTF-8 form of its normalised original string, as
// Base64 text.
#pragma once

#include <string>
#include <string_view>

#include "keys/result_code.h"
#include "keys/seal_digest.h"

namespace nimbra::keys {

struct Seal {
  ResultCode code = ResultCode::Ok;
  std::string signature;      // Base64 text, set only when code is Ok
  std::u16string normalized;  // the normalised original string, likewise
};

// Signs `original` over `digest` with the unencrypted PEM private key
// `pem_key`. Never asks for a password. Gives ReadKey for anything but a
// readable RSA key, and when signing fails. Opens its own crypto scope;
// CryptoScopeError passes through. The key that made the calling thread's
// latest seal stays parsed for its next call with the same text
// (seal_key_cache.h).
Seal SignOriginalString(std::string_view pem_key, std::u16string_view original, SealDigest digest);

}  // namespace nimbra::keys
