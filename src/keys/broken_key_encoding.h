// Recognises the legacy, broken encodings of PKCS #8 PrivateKeyInfo that old
// tools wrote. Current crypto libraries reject them without saying why, so
// the indicator is computed here from the decrypted DER.
#pragma once

#include <cstdint>
#include <span>

namespace nimbra::keys {

enum class BrokenKeyEncoding : int {
  None = 0,
  NoOctet = 1,         // privateKey is not wrapped in an OCTET STRING
  EmbeddedParam = 2,   // DSA: SEQUENCE { parameters, private key }
  NetscapeDb = 3,      // DSA: SEQUENCE { public key, private key }
};

// The defect indicator of a DER PrivateKeyInfo; None for a sound encoding and
// for anything that is not a PrivateKeyInfo at all.
BrokenKeyEncoding detect_broken_key_encoding(std::span<const uint8_t> der) noexcept;

}  // namespace nimbra::keys
