/*
 * Holds the steps shared by the ciphers: checking a key size, deriving a key by hashing a
 * passphrase, and wrapping the virtual Encrypt and Decrypt in Base64 text. Init here only
 * validates and sets the flag; a derived class installs the key itself.
 */
#include "cipher/cipher_algorithm.h"

#include <algorithm>
#include <memory>
#include <new>

#include "codec/base64.h"
#include "platform/secure_memory.h"

namespace nimbra::cipher {

using codec::DecodeBase64Text;
using codec::EncodeBase64Text;

void CipherAlgorithm::Init(const void* key, int size, const void* init_vector) {
  (void)key;
  (void)init_vector;
  // The virtual call reaches the derived state, so a size rejected below leaves no earlier key
  // usable.
  if (initialized_) Burn();
  if (size <= 0 || size % 4 != 0 || size > MaxKeySize()) throw ECipherError("Invalid key size");
  initialized_ = true;
}

void CipherAlgorithm::InitStr(std::string_view key, const HashClass& hash_type) {
  if (initialized_) Burn();
  try {
    const int hash_size = hash_type.GetHashSize();
    // Filled with 0xFF once used; the wiping allocator clears it again as
    // it goes back to the heap.
    platform::SecretBytes digest(static_cast<std::size_t>(std::max(hash_size, 0) / 8));
    // Declared after digest, so it runs first on leaving the scope, also when hashing or Init
    // throws.
    struct FillOnExit {
      platform::SecretBytes& bytes;
      ~FillOnExit() { std::fill(bytes.begin(), bytes.end(), '\xFF'); }
    } fill_on_exit{digest};
    {
      std::unique_ptr<HashAlgorithm> hash = hash_type.Create();
      hash->Init();
      hash->UpdateStr(key);
      hash->Final(digest.data());
    }
    // With a 128-bit maximum, a 256-bit digest would supply just its first 16 bytes.
    const int key_size = std::min(MaxKeySize(), hash_size);
    Init(digest.data(), key_size, nullptr);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is reported as such by the exports
  } catch (...) {
    // Other failures, including the key size error from Init, leave with this one message.
    throw ECipherError("Unable to allocate sufficient memory for hash digest");
  }
}

void CipherAlgorithm::Encrypt(const void* indata, void* outdata, std::size_t size) {
  (void)indata;
  (void)outdata;
  (void)size;
}

void CipherAlgorithm::Decrypt(const void* indata, void* outdata, std::size_t size) {
  (void)indata;
  (void)outdata;
  (void)size;
}

std::string CipherAlgorithm::EncryptString(std::string_view str) {
  std::string enciphered(str.size(), '\0');
  Encrypt(str.data(), enciphered.data(), str.size());
  return EncodeBase64Text(enciphered);
}

std::string CipherAlgorithm::DecryptString(std::string_view str) {
  std::string bytes = DecodeBase64Text(str);
  // Works in place, so an override must accept identical input and output areas.
  Decrypt(bytes.data(), bytes.data(), bytes.size());
  return bytes;
}

}  // namespace nimbra::cipher
