// CipherPassphrase: the 16 bytes whose SHA-256 digest keys the string cipher.
//
// It comes from the environment, read once when first needed:
// NIMBRA_CIPHER_PASSPHRASE holds the 16 bytes as they are,
// NIMBRA_CIPHER_PASSPHRASE_HEX holds them as 32 hexadecimal digits (either
// case). An empty variable counts as unset; setting both is refused, since
// the library cannot tell which one was meant. SetCipherPassphrase replaces
// whatever is in effect, for the whole process. No value is built in.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secure_memory.h"

namespace nimbra::cipher {

inline constexpr std::size_t kCipherPassphraseSize = 16;

// What the settings give: the passphrase, or why there is none.
struct PassphraseSetting {
  std::shared_ptr<const platform::SecretBytes> bytes;
  std::string problem;  // set exactly when bytes is null
};

// Interprets the two environment values (nullopt when unset).
PassphraseSetting ParsePassphraseSetting(const std::optional<std::string>& text,
                                         const std::optional<std::string>& hex);

// The passphrase in effect, immutable: it stays valid while the caller holds
// it, even if another thread replaces the setting. Throws std::runtime_error
// saying what is missing when no 16-byte passphrase is configured.
std::shared_ptr<const platform::SecretBytes> CipherPassphrase();

// Replaces the passphrase for every thread. Throws std::invalid_argument,
// leaving the setting as it was, unless bytes holds exactly 16 bytes.
void SetCipherPassphrase(std::string_view bytes);

}  // namespace nimbra::cipher
