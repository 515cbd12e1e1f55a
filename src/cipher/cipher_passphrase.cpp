/*
 * Gives the string cipher its passphrase from the process-wide platform setting and replaces that
 * setting on request.
 */
#include "cipher/cipher_passphrase.h"

#include <stdexcept>
#include <string>

namespace nimbra::cipher {

std::shared_ptr<const platform::SecretBytes> CipherPassphrase() {
  // Holding one snapshot keeps bytes and problem consistent if another thread swaps the setting
  // meanwhile.
  const std::shared_ptr<const platform::PassphraseSetting> setting = platform::cipher_passphrase_setting();
  if (!setting->bytes) throw std::runtime_error(setting->problem);
  return setting->bytes;
}

void SetCipherPassphrase(std::string_view bytes) {
  // Checked before anything is replaced; the message reveals only the length.
  if (bytes.size() != kCipherPassphraseSize)
    throw std::invalid_argument("Cipher passphrase must be 16 bytes long, not " + std::to_string(bytes.size()));
  platform::replace_cipher_passphrase(std::make_shared<const platform::SecretBytes>(platform::make_secret(bytes)));
}

}  // namespace nimbra::cipher
