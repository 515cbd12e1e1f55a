// An independent model of the string cipher, in Python (hashlib, base64 and
// a plain RC4), for checking the library's cipher texts.
#pragma once

#include <string>
#include <vector>

namespace nimbra::test {

// The cipher text of each byte string under the passphrase: RC4 keyed with
// SHA-256(passphrase), Base64, uppercase hex of the Base64 characters.
std::vector<std::string> reference_armour(const std::string& passphrase, const std::vector<std::string>& plains);

}  // namespace nimbra::test
