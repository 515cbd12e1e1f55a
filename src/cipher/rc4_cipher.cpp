#include "cipher/rc4_cipher.h"

#include <cstring>

namespace nimbra::cipher {
namespace {

// A fill that stays in place even when the object dies right after it.
void fill_kept(void* data, std::size_t n, unsigned char value) noexcept {
  std::memset(data, value, n);
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace

Rc4Cipher::~Rc4Cipher() {
  if (initialized_) Burn();
}

void Rc4Cipher::Init(const void* key, int size, const void* init_vector) {
  if (initialized_) Burn();
  CipherAlgorithm::Init(key, size, init_vector);
  if (size % 8 != 0) {
    Burn();
    throw ECipherError("Invalid key size");
  }
  const auto* k = static_cast<const std::uint8_t*>(key);
  const std::size_t length = static_cast<std::size_t>(size / 8);
  std::uint8_t* s = key_data_.data();
  for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  // The standard schedule. The next step's s[i + 1] is loaded before this
  // step's swap and corrected when the swap moved it (j == i + 1), so that
  // the load need not wait for the swap's stores.
  unsigned j = 0, t = s[0];
  for (std::size_t i = 0, n = 0; i < 256; ++i) {
    j = (j + t + k[n]) & 255;
    const unsigned swapped = s[j];
    const unsigned next = s[(i + 1) & 255];
    s[i] = static_cast<std::uint8_t>(swapped);
    s[j] = static_cast<std::uint8_t>(t);
    t = j == i + 1 ? t : next;
    if (++n == length) n = 0;
  }
  key_org_ = key_data_;
}

void Rc4Cipher::Burn() noexcept {
  fill_kept(key_data_.data(), sizeof key_data_, 0xFF);
  fill_kept(key_org_.data(), sizeof key_org_, 0xFF);
  initialized_ = false;
}

void Rc4Cipher::Reset() { key_data_ = key_org_; }

void Rc4Cipher::Encrypt(const void* indata, void* outdata, std::size_t size) {
  if (!initialized_) throw ECipherError("Cipher not initialized");
  if (size == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(indata);
  auto* out = static_cast<std::uint8_t*>(outdata);
  std::uint8_t* s = key_data_.data();
  // Both indexes start at 0; i is already stepped to 1. As in the key
  // schedule, s[i + 1] is read ahead of the swap and corrected afterwards.
  unsigned i = 1, a = s[1], j = 0;
  for (std::size_t k = 0; k < size; ++k) {
    j = (j + a) & 255;
    const unsigned b = s[j];
    const unsigned next_i = (i + 1) & 255;
    const unsigned next = s[next_i];
    s[i] = static_cast<std::uint8_t>(b);
    s[j] = static_cast<std::uint8_t>(a);
    out[k] = static_cast<std::uint8_t>(in[k] ^ s[(a + b) & 255]);
    a = j == next_i ? a : next;
    i = next_i;
  }
}

void Rc4Cipher::Decrypt(const void* indata, void* outdata, std::size_t size) { Encrypt(indata, outdata, size); }

bool Rc4Cipher::SelfTest() {
  static constexpr std::uint8_t kKey[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  // Keystream bytes 0..15 for that key.
  static constexpr std::array<std::uint8_t, 16> kKeystream = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27,
                                                              0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8};
  Rc4Cipher cipher;
  cipher.Init(kKey, 40);
  std::array<std::uint8_t, 16> data{};
  cipher.Encrypt(data.data(), data.data(), data.size());
  const bool enciphered = data == kKeystream;
  cipher.Reset();
  cipher.Decrypt(data.data(), data.data(), data.size());
  const bool deciphered = data == std::array<std::uint8_t, 16>{};
  cipher.Burn();
  return enciphered && deciphered;
}

}  // namespace nimbra::cipher
