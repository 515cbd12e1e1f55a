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
  for (std::size_t i = 0; i < 256; ++i) key_data_[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0, n = 0; i < 256; ++i) {
    const std::uint8_t t = key_data_[i];
    j = static_cast<std::uint8_t>(j + t + k[n]);
    key_data_[i] = key_data_[j];
    key_data_[j] = t;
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
  const auto* in = static_cast<const std::uint8_t*>(indata);
  auto* out = static_cast<std::uint8_t*>(outdata);
  std::uint8_t* s = key_data_.data();
  std::uint8_t i = 0, j = 0;
  for (std::size_t k = 0; k < size; ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    const std::uint8_t a = s[i];
    j = static_cast<std::uint8_t>(j + a);
    const std::uint8_t b = s[j];
    s[i] = b;
    s[j] = a;
    out[k] = static_cast<std::uint8_t>(in[k] ^ s[static_cast<std::uint8_t>(a + b)]);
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
