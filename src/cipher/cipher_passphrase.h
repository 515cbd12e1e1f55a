// CipherPassphrase: the 16 bytes whose SHA-256 digest keys the string cipher.
//
// It comes from the settings (NIMBRA_CIPHER_PASSPHRASE or
// NIMBRA_CIPHER_PASSPHRASE_HEX, platform/settings.h), read once when first
// needed. SetCipherPassphrase replaces whatever is in effect, for the whole
// process. No value is built in.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/secure_memory.h"
#include "platform/settings.h"

namespace nimbra::cipher {

inline constexpr std::size_t kCipherPassphraseSize = platform::kCipherPassphraseSize;

// The passphrase in effect, immutable: it stays valid while the caller holds
// it, even if another thread replaces the setting. Throws std::runtime_error
// saying what is missing when no 16-byte passphrase is configured.
std::shared_ptr<const platform::SecretBytes> CipherPassphrase();

// Replaces the passphrase for every thread. Throws std::invalid_argument,
// leaving the setting as it was, unless bytes holds exactly 16 bytes.
void SetCipherPassphrase(std::string_view bytes);

}  // namespace nimbra::cipher
