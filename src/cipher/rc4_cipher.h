// RC4 (the ARCFOUR stream cipher) with a variable-length key schedule.
//
// Every Encrypt or Decrypt call restarts the output generator's two indexes
// at 0 on the permutation the previous call left: one call over a whole
// message is standard RC4, while splitting a message over several calls gives
// other bytes. Reset brings back the permutation as it stood after key setup.
#pragma once

#include <array>
#include <cstdint>

#include "cipher/cipher_algorithm.h"

namespace nimbra::cipher {

class Rc4Cipher final : public CipherAlgorithm {
 public:
  Rc4Cipher() noexcept { Rc4Cipher::Burn(); }
  ~Rc4Cipher() override;

  static int GetId() noexcept { return 19; }
  static std::string_view GetAlgorithm() noexcept { return "RC4"; }
  static int GetMaxKeySize() noexcept { return 2048; }
  // Enciphers and deciphers the 40-bit-key vector of RFC 6229.
  static bool SelfTest();

  int Id() const noexcept override { return GetId(); }
  std::string_view Algorithm() const noexcept override { return GetAlgorithm(); }
  int MaxKeySize() const noexcept override { return GetMaxKeySize(); }

  // key points to size / 8 bytes. Besides the common key size check, RC4
  // refuses sizes that are not whole bytes (4, 12, 20 ... bits) with
  // "Invalid key size" rather than dropping their last 4 bits.
  // init_vector is ignored.
  void Init(const void* key, int size, const void* init_vector = nullptr) override;
  // Fills both permutations with 0xFF and clears the initialised flag.
  void Burn() noexcept override;
  // One 256-byte copy instead of a new key schedule.
  void Reset() override;
  void Encrypt(const void* indata, void* outdata, std::size_t size) override;
  void Decrypt(const void* indata, void* outdata, std::size_t size) override;

 private:
  // The working permutation, and a copy of it as key setup left it.
  std::array<std::uint8_t, 256> key_data_;
  std::array<std::uint8_t, 256> key_org_;
};

}  // namespace nimbra::cipher
