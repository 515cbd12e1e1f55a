// Encrypt + Decrypt of a 64-character text through the exports, against the
// same pipeline on OpenSSL EVP (SHA-256 of the passphrase, RC4 from the
// legacy provider, EVP_EncodeBlock, hex digits), in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nimbra.h"

namespace {

// Times a round trip of one short text through nimbra's exports and through the same steps built
// on OpenSSL. Evp holds the providers and fetched algorithms, is built on the first call of evp()
// and lives until the program ends. The reference first checks that its output equals nimbra's, so
// the two timings cover the same work. Both sides must use this passphrase, or that check skips
// the reference.
const std::string kPassphrase = "bench passphrase";  // 16 bytes
const std::string kText = "Factura A-1234 del 22/12/2026 por $12,345.67 MXN, pagada: gracia";  // 64

constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Accepts either case; any other character counts as 0.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The algorithms are fetched once, as a program using EVP would.
struct Evp {
  OSSL_PROVIDER* legacy = nullptr;
  OSSL_PROVIDER* standard = nullptr;
  EVP_MD* sha256 = nullptr;
  EVP_CIPHER* rc4 = nullptr;

  Evp() {
    legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading any provider explicitly turns off OpenSSL's automatic fallback to the default one,
    // so it is loaded here as well; SHA-256 comes from it.
    standard = OSSL_PROVIDER_load(nullptr, "default");
    sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // Stays null when the legacy provider cannot be loaded, which the reference benchmark tests
    // before using it.
    if (legacy != nullptr) rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  }
  ~Evp() {
    // The algorithms are released before the providers that implement them; both free calls accept
    // null.
    EVP_CIPHER_free(rc4);
    EVP_MD_free(sha256);
    if (standard != nullptr) OSSL_PROVIDER_unload(standard);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
  }

  // RC4 over data in place, keyed with the SHA-256 digest of the passphrase.
  bool rc4_with_passphrase(unsigned char* data, int n) const {
    unsigned char key[EVP_MAX_MD_SIZE];
    unsigned int key_length = 0;
    if (EVP_Digest(kPassphrase.data(), kPassphrase.size(), key, &key_length, sha256, nullptr) != 1) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    // RC4 defaults to a 16-byte key but the digest has 32 bytes, so the cipher is chosen first,
    // the length set next and the key given last. Passing the key in the first call would use only
    // its first 16 bytes.
    const bool ok = ctx != nullptr && EVP_EncryptInit_ex2(ctx, rc4, nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key_length)) == 1 &&
                    EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr) == 1 &&
                    EVP_EncryptUpdate(ctx, data, &written, data, n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof key);
    return ok && written == n;
  }

  // For the 64-byte text, RC4 keeps 64 bytes, Base64 makes 88 characters and hex 176 digits. An
  // empty result means the cipher failed.
  std::string encrypt(const std::string& text) const {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    if (!rc4_with_passphrase(bytes.data(), static_cast<int>(bytes.size()))) return {};
    std::vector<unsigned char> base64((bytes.size() + 2) / 3 * 4 + 1);
    const int n = EVP_EncodeBlock(base64.data(), bytes.data(), static_cast<int>(bytes.size()));
    std::string hex(static_cast<std::size_t>(n) * 2, '\0');
    for (int i = 0; i < n; ++i) {
      // High half first: 'Q' is 0x51 and becomes "51".
      hex[static_cast<std::size_t>(2 * i)] = kUpperDigits[base64[static_cast<std::size_t>(i)] >> 4];
      hex[static_cast<std::size_t>(2 * i + 1)] = kUpperDigits[base64[static_cast<std::size_t>(i)] & 15];
    }
    return hex;
  }

  std::string decrypt(const std::string& hex) const {
    std::vector<unsigned char> base64(hex.size() / 2);
    for (std::size_t i = 0; i < base64.size(); ++i)
      base64[i] = static_cast<unsigned char>(digit_value(hex[2 * i]) * 16 + digit_value(hex[2 * i + 1]));
    std::vector<unsigned char> bytes(base64.size() / 4 * 3 + 1);
    int n = EVP_DecodeBlock(bytes.data(), base64.data(), static_cast<int>(base64.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as data: 88 characters give 66 bytes, and the two '=' bring n
    // back to 64.
    for (std::size_t i = base64.size(); i > 0 && base64[i - 1] == '='; --i) --n;
    // RC4 is its own inverse, so the encrypting call also decrypts.
    if (!rc4_with_passphrase(bytes.data(), n)) return {};
    return std::string(bytes.begin(), bytes.begin() + n);
  }
};

const Evp& evp() {
  static const Evp instance;
  return instance;
}

void EncryptDecryptNimbra(benchmark::State& state) {
  if (SetCipherPassphrase(kPassphrase.data(), 16) != NIMBRA_OK) {
    state.SkipWithError("SetCipherPassphrase failed");
    return;
  }
  for (auto _ : state) {
    const char* armour = Encrypt(kText.c_str());
    const char* plain = Decrypt(armour);
    benchmark::DoNotOptimize(plain);
  }
  if (kText != Decrypt(Encrypt(kText.c_str()))) state.SkipWithError("nimbra does not round-trip");
}

void EncryptDecryptReference(benchmark::State& state) {
  if (evp().rc4 == nullptr) {
    std::fprintf(stderr, "OpenSSL's legacy provider (RC4) is not available: reference skipped\n");
    state.SkipWithError("no RC4: OpenSSL legacy provider missing");
    return;
  }
  // Set again because a benchmark filter may run this one without the nimbra one.
  SetCipherPassphrase(kPassphrase.data(), 16);
  if (evp().encrypt(kText) != Encrypt(kText.c_str())) {
    state.SkipWithError("reference and nimbra disagree");
    return;
  }
  for (auto _ : state) {
    const std::string armour = evp().encrypt(kText);
    const std::string plain = evp().decrypt(armour);
    benchmark::DoNotOptimize(plain.data());
  }
}

}  // namespace

BENCHMARK(EncryptDecryptNimbra)->Name("EncryptDecrypt64/nimbra");
BENCHMARK(EncryptDecryptReference)->Name("EncryptDecrypt64/reference");
