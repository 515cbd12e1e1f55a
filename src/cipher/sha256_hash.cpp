/*
 * Turns a byte stream of any length into a SHA-256 digest. Init must come first, then any number
 * of Update calls, then Final, which burns the object so that another message needs another Init.
 * Update hands full blocks to sha256::compress and holds back the remainder, while Final adds the
 * padding and the bit count. Between calls index_ stays below 64, so the buffer has room for at
 * least one more byte.
 */
#include "cipher/sha256_hash.h"

#include <algorithm>
#include <cstring>

#include "cipher/sha256_compress.h"
#include "platform/secure_memory.h"

namespace nimbra::cipher {
namespace {

constexpr std::array<std::uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void store_be32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

// Final has already burnt a finished hash, so this matters for one abandoned midway.
Sha256Hash::~Sha256Hash() {
  if (initialized_) Burn();
}

// Burn comes first because it also clears the chaining words and the flag. Calling Init in
// mid-message drops that message.
void Sha256Hash::Init() {
  Burn();
  current_hash_ = kInitialHash;
  initialized_ = true;
}

void Sha256Hash::Burn() noexcept {
  len_hi_ = 0;
  len_lo_ = 0;
  index_ = 0;
  platform::secure_wipe(hash_buffer_.data(), sizeof hash_buffer_);
  platform::secure_wipe(current_hash_.data(), sizeof current_hash_);
  initialized_ = false;
}

void Sha256Hash::Update(const void* buffer, std::size_t size) {
  if (!initialized_) throw EHashError("Hash not initialized");
  // Returning here means buffer is not touched when size is 0.
  if (size == 0) return;
  // The sum is made in 64 bits to carry between the halves: with len_lo_ at 0xFFFFFFF8, one more
  // byte gives len_hi_ + 1 and len_lo_ 0.
  const std::uint64_t bits = (static_cast<std::uint64_t>(len_hi_) << 32 | len_lo_) + (static_cast<std::uint64_t>(size) << 3);
  len_hi_ = static_cast<std::uint32_t>(bits >> 32);
  len_lo_ = static_cast<std::uint32_t>(bits);

  const auto* data = static_cast<const std::uint8_t*>(buffer);
  // A waiting partial block must be filled before new data is compressed. With index_ 60 and size
  // 100, 4 bytes complete it, one whole block follows directly and 32 bytes are kept.
  if (index_ != 0) {
    const std::size_t take = std::min<std::size_t>(size, 64 - index_);
    std::memcpy(hash_buffer_.data() + index_, data, take);
    index_ += static_cast<std::uint32_t>(take);
    data += take;
    size -= take;
    if (index_ < 64) return;
    sha256::compress(current_hash_.data(), hash_buffer_.data(), 1);
    index_ = 0;
  }
  // Whole blocks are compressed straight from the caller's memory, in one call and without a copy.
  const std::size_t whole = size / 64;
  if (whole != 0) {
    sha256::compress(current_hash_.data(), data, whole);
    data += whole * 64;
    size -= whole * 64;
  }
  // index_ is 0 here, so the tail starts the buffer.
  if (size != 0) {
    std::memcpy(hash_buffer_.data(), data, size);
    index_ = static_cast<std::uint32_t>(size);
  }
}

void Sha256Hash::Final(void* digest) {
  if (!initialized_) throw EHashError("Hash not initialized");
  // 0x80, zeros up to 56 bytes into a block, then the 64-bit bit count.
  hash_buffer_[index_++] = 0x80;
  // The count needs the last 8 bytes. A 55-byte tail makes index_ 56 and still fits; a 56-byte
  // tail makes it 57 and takes a second block.
  if (index_ > 56) {
    std::memset(hash_buffer_.data() + index_, 0, 64 - index_);
    sha256::compress(current_hash_.data(), hash_buffer_.data(), 1);
    index_ = 0;
  }
  std::memset(hash_buffer_.data() + index_, 0, 56 - index_);
  store_be32(hash_buffer_.data() + 56, len_hi_);
  store_be32(hash_buffer_.data() + 60, len_lo_);
  sha256::compress(current_hash_.data(), hash_buffer_.data(), 1);
  auto* out = static_cast<std::uint8_t*>(digest);
  // The digest has to be written before Burn wipes the chaining words.
  for (std::size_t i = 0; i < 8; ++i) store_be32(out + 4 * i, current_hash_[i]);
  Burn();
}

bool Sha256Hash::SelfTest() {
  struct Vector {
    std::string_view message;
    std::array<std::uint8_t, 32> digest;
  };
  // The second message is 56 bytes long, so it exercises the extra padding block that "abc" does
  // not reach.
  static constexpr Vector kVectors[] = {
      {"abc",
       {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
        0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       {0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26, 0x93, 0x0c, 0x3e, 0x60, 0x39,
        0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff, 0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1}},
  };
  for (const auto& vector : kVectors) {
    Sha256Hash hash;
    std::array<std::uint8_t, 32> digest{};
    hash.Init();
    hash.UpdateStr(vector.message);
    hash.Final(digest.data());
    if (digest != vector.digest) return false;
  }
  return true;
}

}  // namespace nimbra::cipher
