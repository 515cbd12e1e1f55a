// The string cipher behind Encrypt and Decrypt. A text becomes, layer by
// layer: its bytes in the ANSI code page (P); RC4 over P, keyed with the
// SHA-256 digest of the passphrase (C, as long as P); the Base64 text of C
// (B); every character of B as two uppercase hexadecimal digits (H). There is
// no initialisation vector, salt, header or check value, so the same
// passphrase and text always give the same H.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::cipher {

// The armoured text of Text under CipherPassphrase(): 8 * ((n + 2) / 3)
// digits for n bytes in the ANSI code page. Characters the code page cannot
// represent are enciphered as their best-fit or default character.
std::u16string EncryptText(std::u16string_view text);
// Validates nothing: non-hex characters count as 0, a lone last character is
// dropped, and text that EncryptText did not make yields meaningless bytes.
std::u16string DecryptText(std::u16string_view text);

// The same under an explicit passphrase (all its bytes are hashed).
std::u16string EncryptText(std::u16string_view text, std::string_view passphrase);
std::u16string DecryptText(std::u16string_view text, std::string_view passphrase);

// length / 2 bytes; byte k is digit 2k * 16 + digit 2k + 1.
std::vector<std::uint8_t> HexToBytes(std::u16string_view text);
// 0-9, A-F and a-f give their value; every other code unit gives 0.
std::uint8_t HexDigitValue(char16_t c) noexcept;

}  // namespace nimbra::cipher
