#include "cipher/cipher_passphrase.h"

#include <mutex>
#include <stdexcept>

#include "platform/settings.h"

namespace nimbra::cipher {
namespace {

constexpr const char* kTextVariable = "NIMBRA_CIPHER_PASSPHRASE";
constexpr const char* kHexVariable = "NIMBRA_CIPHER_PASSPHRASE_HEX";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

PassphraseSetting problem(std::string message) { return PassphraseSetting{nullptr, std::move(message)}; }

PassphraseSetting from_text(const std::string& text) {
  if (text.size() != kCipherPassphraseSize)
    return problem(std::string("Cipher passphrase in ") + kTextVariable + " is " + std::to_string(text.size()) +
                   " bytes long, not 16");
  return PassphraseSetting{std::make_shared<const platform::SecretBytes>(platform::make_secret(text)), {}};
}

PassphraseSetting from_hex(const std::string& hex) {
  const auto invalid = [] {
    return problem(std::string("Cipher passphrase in ") + kHexVariable +
                   " is not 32 hexadecimal digits (16 bytes)");
  };
  if (hex.size() != 2 * kCipherPassphraseSize) return invalid();
  platform::SecretBytes bytes(kCipherPassphraseSize);
  for (std::size_t i = 0; i < kCipherPassphraseSize; ++i) {
    const int high = hex_value(hex[2 * i]), low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return invalid();
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return PassphraseSetting{std::make_shared<const platform::SecretBytes>(std::move(bytes)), {}};
}

// Environment values are copied into wiping storage and then cleared.
std::optional<std::string> take_environment(const char* name) {
  auto value = platform::environment_setting(name);
  if (value && value->empty()) value.reset();
  return value;
}

void wipe(std::optional<std::string>& value) noexcept {
  if (value) platform::secure_wipe(value->data(), value->size());
}

struct PassphraseStore {
  std::mutex mutex;
  std::shared_ptr<const PassphraseSetting> current;  // null until first needed
};

PassphraseStore& store() {
  static PassphraseStore instance;
  return instance;
}

}  // namespace

PassphraseSetting ParsePassphraseSetting(const std::optional<std::string>& text,
                                         const std::optional<std::string>& hex) {
  if (text && hex)
    return problem(std::string("Cipher passphrase is configured twice: set either ") + kTextVariable + " or " +
                   kHexVariable + ", not both");
  if (text) return from_text(*text);
  if (hex) return from_hex(*hex);
  return problem(std::string("Cipher passphrase not configured: set ") + kTextVariable + " (16 bytes) or " +
                 kHexVariable + " (32 hexadecimal digits), or call SetCipherPassphrase");
}

std::shared_ptr<const platform::SecretBytes> CipherPassphrase() {
  std::shared_ptr<const PassphraseSetting> setting;
  {
    PassphraseStore& s = store();
    std::lock_guard lock(s.mutex);
    if (!s.current) {
      auto text = take_environment(kTextVariable);
      auto hex = take_environment(kHexVariable);
      try {
        s.current = std::make_shared<const PassphraseSetting>(ParsePassphraseSetting(text, hex));
      } catch (...) {
        wipe(text);
        wipe(hex);
        throw;
      }
      wipe(text);
      wipe(hex);
    }
    setting = s.current;
  }
  if (!setting->bytes) throw std::runtime_error(setting->problem);
  return setting->bytes;
}

void SetCipherPassphrase(std::string_view bytes) {
  if (bytes.size() != kCipherPassphraseSize)
    throw std::invalid_argument("Cipher passphrase must be 16 bytes long, not " + std::to_string(bytes.size()));
  auto next = std::make_shared<const PassphraseSetting>(
      PassphraseSetting{std::make_shared<const platform::SecretBytes>(platform::make_secret(bytes)), {}});
  PassphraseStore& s = store();
  std::lock_guard lock(s.mutex);
  s.current.swap(next);  // the old passphrase is wiped when its last holder lets go
}

}  // namespace nimbra::cipher
