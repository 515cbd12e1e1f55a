// The key and signature exports against the bare libcrypto sequence doing the
// same work, measured in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "keys/openssl_handles.h"
#include "nimbra.h"

namespace {

using nimbra::keys::BioPtr;
using nimbra::keys::PkeyCtxPtr;
using nimbra::keys::PkeyPtr;

// A fresh 2048-bit RSA key as unencrypted PEM text.
std::string new_pem_key() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  if (!key) throw std::runtime_error("key generation failed");
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

struct Fixture {
  std::string pem;
  std::string other_pem;  // a second key, so that every call can bring a new one
  std::string key_file;
  std::string password = "12345678a";
  std::string original;

  Fixture() : pem(new_pem_key()), other_pem(new_pem_key()) {
    BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    PkeyPtr key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    if (!key) throw std::runtime_error("key parse failed");

    // The tax authority's scheme: PBES2, PBKDF2 (HMAC-SHA1, 2048 rounds), DES-EDE3-CBC.
    key_file = (std::filesystem::temp_directory_path() / ("nimbra-bench-" + std::to_string(getpid()) + ".key")).string();
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(key_file.c_str(), "wb"), BIO_free);
    std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> pbe(
        PKCS5_pbe2_set_iv(EVP_des_ede3_cbc(), 2048, nullptr, 8, nullptr, NID_hmacWithSHA1), X509_ALGOR_free);
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(EVP_PKEY2PKCS8(key.get()),
                                                                                   PKCS8_PRIV_KEY_INFO_free);
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> sig(
        PKCS8_set0_pbe(password.c_str(), static_cast<int>(password.size()), info.get(), pbe.get()), X509_SIG_free);
    if (!sig) throw std::runtime_error("PKCS #8 encryption failed");
    pbe.release();  // owned by sig now
    i2d_PKCS8_bio(file.get(), sig.get());

    original = "||2.0|A|12345|2010-05-03T14:11:36|49|2008|ingreso|UNA SOLA EXHIBICION|";
    while (original.size() < 600) original += "1.00|PIEZA|Producto de ejemplo con descripcion|100.00|100.00|";
    original += "|";
  }
  ~Fixture() { std::remove(key_file.c_str()); }

  // The key of call number i when every call brings another key than the last.
  const std::string& alternating_pem(std::size_t i) const { return i % 2 == 0 ? pem : other_pem; }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

bool sign_nimbra(const Fixture& f, const std::string& pem, std::string& copy) {
  copy = f.original;
  char* text = copy.data();
  char* signature = nullptr;
  int32_t length = 0;
  const bool ok = DigitalSignature(pem.c_str(), &text, &signature, &length) == 0;
  benchmark::DoNotOptimize(signature);
  return ok;
}

// The same key in every call: the export against the RSA private operation
// alone, on a key parsed and a context set up beforehand.
void DigitalSignatureOneKeyNimbra(benchmark::State& state) {
  const Fixture& f = fixture();
  std::string copy;
  for (auto _ : state)
    if (!sign_nimbra(f, f.pem, copy)) state.SkipWithError("sign failed");
}

void DigitalSignatureOneKeyReference(benchmark::State& state) {
  const Fixture& f = fixture();
  BioPtr in(BIO_new_mem_buf(f.pem.data(), static_cast<int>(f.pem.size())));
  PkeyPtr key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
  PkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (!key || !context || EVP_PKEY_sign_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_md5()) != 1 ||
      EVP_Digest(f.original.data(), f.original.size(), digest, &digest_length, EVP_md5(), nullptr) != 1) {
    state.SkipWithError("setup failed");
    return;
  }
  std::vector<unsigned char> raw(512);
  for (auto _ : state) {
    std::size_t raw_length = raw.size();
    if (EVP_PKEY_sign(context.get(), raw.data(), &raw_length, digest, digest_length) != 1)
      state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(raw.data());
  }
}

// Another key than the last in every call: the export against the bare
// sequence of parse, sign and Base64.
void DigitalSignatureNewKeyNimbra(benchmark::State& state) {
  const Fixture& f = fixture();
  std::string copy;
  std::size_t i = 0;
  for (auto _ : state)
    if (!sign_nimbra(f, f.alternating_pem(i++), copy)) state.SkipWithError("sign failed");
}

void DigitalSignatureNewKeyReference(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<unsigned char> raw(512);
  std::vector<unsigned char> text(1024);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& pem = f.alternating_pem(i++);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t raw_length = raw.size();
    if (key == nullptr || EVP_DigestSignInit(ctx, nullptr, EVP_md5(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx, raw.data(), &raw_length, reinterpret_cast<const unsigned char*>(f.original.data()),
                       f.original.size()) != 1)
      state.SkipWithError("sign failed");
    const int n = EVP_EncodeBlock(text.data(), raw.data(), static_cast<int>(raw_length));
    benchmark::DoNotOptimize(n);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    BIO_free(bio);
  }
}

void DecodeKeyNimbra(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    char* pem = nullptr;
    int32_t length = 0;
    if (DecodePrimaryKeyFromDERToPEM(f.key_file.c_str(), f.password.c_str(), &pem, &length) != 0)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(pem);
  }
}

void DecodeKeyReference(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    BIO* file = BIO_new_file(f.key_file.c_str(), "rb");
    X509_SIG* sig = d2i_PKCS8_bio(file, nullptr);
    PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(sig, f.password.c_str(), static_cast<int>(f.password.size()));
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    benchmark::DoNotOptimize(BIO_get_mem_data(out, &data));
    BIO_free(out);
    EVP_PKEY_free(key);
    PKCS8_PRIV_KEY_INFO_free(info);
    X509_SIG_free(sig);
    BIO_free(file);
  }
}

}  // namespace

BENCHMARK(DigitalSignatureOneKeyNimbra)->Name("DigitalSignature/nimbra/one_key")->Unit(benchmark::kMicrosecond);
BENCHMARK(DigitalSignatureOneKeyReference)->Name("DigitalSignature/reference/one_key")->Unit(benchmark::kMicrosecond);
BENCHMARK(DigitalSignatureNewKeyNimbra)->Name("DigitalSignature/nimbra/new_key")->Unit(benchmark::kMicrosecond);
BENCHMARK(DigitalSignatureNewKeyReference)->Name("DigitalSignature/reference/new_key")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKeyNimbra)->Name("DecodePrimaryKeyFromDERToPEM/nimbra")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeKeyReference)->Name("DecodePrimaryKeyFromDERToPEM/reference")->Unit(benchmark::kMicrosecond);
