#include "cipher/sha256_hash.h"

#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"

namespace nimbra::cipher {
namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

std::uint32_t load_be32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void store_be32(std::uint8_t* p, std::uint32_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

Sha256Hash::~Sha256Hash() {
  if (initialized_) Burn();
}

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

void Sha256Hash::Compress(const std::uint8_t* block) noexcept {
  // The message schedule is kept as a rolling window of 16 words.
  std::uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  std::uint32_t a = current_hash_[0], b = current_hash_[1], c = current_hash_[2], d = current_hash_[3];
  std::uint32_t e = current_hash_[4], f = current_hash_[5], g = current_hash_[6], h = current_hash_[7];
  for (int t = 0; t < 64; ++t) {
    std::uint32_t word;
    if (t < 16) {
      word = w[t];
    } else {
      const std::uint32_t w15 = w[(t - 15) & 15], w2 = w[(t - 2) & 15];
      const std::uint32_t s0 = rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3);
      const std::uint32_t s1 = rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10);
      word = w[t & 15] += s0 + w[(t - 7) & 15] + s1;
    }
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                             kRoundConstants[static_cast<std::size_t>(t)] + word;
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  current_hash_[0] += a;
  current_hash_[1] += b;
  current_hash_[2] += c;
  current_hash_[3] += d;
  current_hash_[4] += e;
  current_hash_[5] += f;
  current_hash_[6] += g;
  current_hash_[7] += h;
  // The schedule starts as a copy of the message (a passphrase, for the
  // string cipher).
  platform::secure_wipe(w, sizeof w);
}

void Sha256Hash::Update(const void* buffer, std::size_t size) {
  if (!initialized_) throw EHashError("Hash not initialized");
  if (size == 0) return;
  const std::uint64_t bits = (static_cast<std::uint64_t>(len_hi_) << 32 | len_lo_) + (static_cast<std::uint64_t>(size) << 3);
  len_hi_ = static_cast<std::uint32_t>(bits >> 32);
  len_lo_ = static_cast<std::uint32_t>(bits);

  const auto* data = static_cast<const std::uint8_t*>(buffer);
  if (index_ != 0) {
    const std::size_t take = std::min<std::size_t>(size, 64 - index_);
    std::memcpy(hash_buffer_.data() + index_, data, take);
    index_ += static_cast<std::uint32_t>(take);
    data += take;
    size -= take;
    if (index_ < 64) return;
    Compress(hash_buffer_.data());
    index_ = 0;
  }
  for (; size >= 64; data += 64, size -= 64) Compress(data);
  if (size != 0) {
    std::memcpy(hash_buffer_.data(), data, size);
    index_ = static_cast<std::uint32_t>(size);
  }
}

void Sha256Hash::Final(void* digest) {
  if (!initialized_) throw EHashError("Hash not initialized");
  // 0x80, zeros up to 56 bytes into a block, then the 64-bit bit count.
  hash_buffer_[index_++] = 0x80;
  if (index_ > 56) {
    std::memset(hash_buffer_.data() + index_, 0, 64 - index_);
    Compress(hash_buffer_.data());
    index_ = 0;
  }
  std::memset(hash_buffer_.data() + index_, 0, 56 - index_);
  store_be32(hash_buffer_.data() + 56, len_hi_);
  store_be32(hash_buffer_.data() + 60, len_lo_);
  Compress(hash_buffer_.data());
  auto* out = static_cast<std::uint8_t*>(digest);
  for (std::size_t i = 0; i < 8; ++i) store_be32(out + 4 * i, current_hash_[i]);
  Burn();
}

bool Sha256Hash::SelfTest() {
  struct Vector {
    std::string_view message;
    std::array<std::uint8_t, 32> digest;
  };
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
