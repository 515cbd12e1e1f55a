#include "cipher/string_cipher.h"

#include "cipher/cipher_passphrase.h"
#include "cipher/rc4_cipher.h"
#include "cipher/sha256_hash.h"
#include "platform/code_page.h"

namespace nimbra::cipher {
namespace {

constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";

// A cipher for one call, keyed from the passphrase; burnt however the call ends.
class KeyedCipher {
 public:
  explicit KeyedCipher(std::string_view passphrase) { cipher_.InitStr(passphrase, hash_class<Sha256Hash>); }
  ~KeyedCipher() { cipher_.Burn(); }
  KeyedCipher(const KeyedCipher&) = delete;
  KeyedCipher& operator=(const KeyedCipher&) = delete;
  Rc4Cipher* operator->() noexcept { return &cipher_; }

 private:
  Rc4Cipher cipher_;
};

std::string_view passphrase_view(const platform::SecretBytes& bytes) { return {bytes.data(), bytes.size()}; }

}  // namespace

std::u16string EncryptText(std::u16string_view text, std::string_view passphrase) {
  std::u16string result;
  KeyedCipher cipher(passphrase);
  const std::string plain = platform::utf16_to_ansi(text);
  const std::string base64 = cipher->EncryptString(plain);
  result.reserve(base64.size() * 2);
  for (const char c : base64) {
    const auto byte = static_cast<unsigned char>(c);
    result.push_back(kUpperDigits[byte >> 4]);
    result.push_back(kUpperDigits[byte & 0x0F]);
  }
  return result;
}

std::u16string DecryptText(std::u16string_view text, std::string_view passphrase) {
  const std::vector<std::uint8_t> bytes = HexToBytes(text);
  // One code unit per byte, then through the code page: bytes below 0x80
  // (every Base64 character among them) come back unchanged.
  const std::u16string units(bytes.begin(), bytes.end());
  const std::string base64 = platform::utf16_to_ansi(units);
  KeyedCipher cipher(passphrase);
  return platform::ansi_to_utf16(cipher->DecryptString(base64));
}

std::u16string EncryptText(std::u16string_view text) {
  const auto passphrase = CipherPassphrase();
  return EncryptText(text, passphrase_view(*passphrase));
}

std::u16string DecryptText(std::u16string_view text) {
  const auto passphrase = CipherPassphrase();
  return DecryptText(text, passphrase_view(*passphrase));
}

std::vector<std::uint8_t> HexToBytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = static_cast<std::uint8_t>(HexDigitValue(text[2 * k]) * 16 + HexDigitValue(text[2 * k + 1]));
  return bytes;
}

std::uint8_t HexDigitValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return static_cast<std::uint8_t>(c - u'0');
  if (c >= u'A' && c <= u'F') return static_cast<std::uint8_t>(c - u'A' + 10);
  if (c >= u'a' && c <= u'f') return static_cast<std::uint8_t>(c - u'a' + 10);
  return 0;
}

}  // namespace nimbra::cipher
