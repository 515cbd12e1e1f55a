// Base of the symmetric ciphers: class-level facts, the initialised flag, the
// key size check every cipher runs, key setup from a passphrase through a
// hash algorithm, and enciphering of 8-bit strings to Base64 text and back.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cipher/hash_algorithm.h"

namespace nimbra::cipher {

class ECipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Class-level facts are static members (GetId, GetAlgorithm, GetMaxKeySize,
// SelfTest) that each cipher redeclares; the properties Id, Algorithm and
// MaxKeySize are virtual and report the facts of the object's own class.
// Key sizes are in bits.
class CipherAlgorithm {
 public:
  // A new cipher holds no key. (Each class's constructor burns its own
  // state, since a base constructor cannot reach the derived Burn.)
  CipherAlgorithm() noexcept { CipherAlgorithm::Burn(); }
  CipherAlgorithm(const CipherAlgorithm&) = delete;
  CipherAlgorithm& operator=(const CipherAlgorithm&) = delete;
  // Every cipher's destructor burns a key that is still held.
  virtual ~CipherAlgorithm() = default;

  static int GetId() noexcept { return -1; }
  static std::string_view GetAlgorithm() noexcept { return {}; }
  static int GetMaxKeySize() noexcept { return -1; }
  static bool SelfTest() { return false; }

  virtual int Id() const noexcept { return GetId(); }
  virtual std::string_view Algorithm() const noexcept { return GetAlgorithm(); }
  virtual int MaxKeySize() const noexcept { return GetMaxKeySize(); }
  bool Initialized() const noexcept { return initialized_; }

  // The key size check: burns an earlier key, then raises "Invalid key size"
  // unless 0 < size <= MaxKeySize() and size is a multiple of 4; otherwise
  // marks the cipher initialised. Every cipher's Init runs it first.
  virtual void Init(const void* key, int size, const void* init_vector = nullptr);
  // Keys the cipher with the digest of the passphrase's bytes (no terminator,
  // no salt), truncated to MaxKeySize() when the digest is longer.
  void InitStr(std::string_view key, const HashClass& hash_type);
  virtual void Burn() noexcept { initialized_ = false; }
  // Returns to the state right after key setup.
  virtual void Reset() {}
  // Size bytes from indata to outdata; the two may be the same area.
  virtual void Encrypt(const void* indata, void* outdata, std::size_t size);
  virtual void Decrypt(const void* indata, void* outdata, std::size_t size);
  // The Base64 text of the string's enciphered bytes, in one Encrypt call.
  virtual std::string EncryptString(std::string_view str);
  // Base64-decodes (leniently, never failing) and deciphers in one call.
  virtual std::string DecryptString(std::string_view str);

 protected:
  bool initialized_ = false;
};

}  // namespace nimbra::cipher
