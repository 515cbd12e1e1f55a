// SHA-256 (FIPS 180-2) as a hash algorithm of the framework.
#pragma once

#include <array>
#include <cstdint>

#include "cipher/hash_algorithm.h"

namespace nimbra::cipher {

class Sha256Hash final : public HashAlgorithm {
 public:
  Sha256Hash() noexcept = default;
  ~Sha256Hash() override;

  static int GetId() noexcept { return 28; }
  static std::string_view GetAlgorithm() noexcept { return "SHA256"; }
  static int GetHashSize() noexcept { return 256; }
  // Checks the two example messages of FIPS 180-2 against their digests.
  static bool SelfTest();

  int Id() const noexcept override { return GetId(); }
  std::string_view Algorithm() const noexcept override { return GetAlgorithm(); }
  int HashSize() const noexcept override { return GetHashSize(); }

  void Init() override;
  // Writes the 32-byte digest (the chaining words big-endian) and burns.
  void Final(void* digest) override;
  void Burn() noexcept override;
  void Update(const void* buffer, std::size_t size) override;

 private:
  // Message length in bits, high and low halves.
  std::uint32_t len_hi_ = 0;
  std::uint32_t len_lo_ = 0;
  // Bytes of the current block waiting in hash_buffer_.
  std::uint32_t index_ = 0;
  std::array<std::uint32_t, 8> current_hash_{};
  std::array<std::uint8_t, 64> hash_buffer_{};
};

}  // namespace nimbra::cipher
