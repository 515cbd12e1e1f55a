// Base64 over 1 MiB against OpenSSL's block codec, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "codec/base64.h"

namespace {

// Times Base64 encoding and decoding of the same 1 MiB with nimbra's codec and with OpenSSL's
// block functions. The input bytes are generated once and encoded once by nimbra, so both decoders
// read identical characters. Bytes and text are function-local statics shared by the benchmarks,
// which only read them. All four rates count raw bytes, not characters, so encoding and decoding
// figures compare directly.
constexpr std::size_t kSize = 1 << 20;

const std::vector<unsigned char>& data() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> b(kSize);
    // The fixed seed gives the same bytes on every run; only the low eight bits of each number are
    // kept.
    std::mt19937 random(7);
    for (auto& x : b) x = static_cast<unsigned char>(random());
    return b;
  }();
  return bytes;
}

const std::string& text() {
  static const std::string t = [] {
    std::string s(nimbra::codec::base64_encoded_length(kSize), '\0');
    nimbra::codec::EncodeBase64(data().data(), s.data(), kSize);
    return s;
  }();
  return t;
}

void EncodeNimbra(benchmark::State& state) {
  std::string out(nimbra::codec::base64_encoded_length(kSize), '\0');
  for (auto _ : state) benchmark::DoNotOptimize(nimbra::codec::EncodeBase64(data().data(), out.data(), kSize));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void EncodeReference(benchmark::State& state) {
  // EVP_EncodeBlock ends its text with a NUL, hence one byte more than the encoded length.
  std::vector<unsigned char> out(nimbra::codec::base64_encoded_length(kSize) + 1);
  for (auto _ : state) benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), data().data(), static_cast<int>(kSize)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void DecodeNimbra(benchmark::State& state) {
  std::vector<unsigned char> out(kSize + 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(nimbra::codec::DecodeBase64(text().data(), out.data(), text().size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void DecodeReference(benchmark::State& state) {
  // EVP_DecodeBlock turns padding into zero bytes too: kSize bytes make 1,398,104 characters,
  // which decode to 1,048,578 bytes, two past kSize, so the spare bytes are needed.
  std::vector<unsigned char> out(kSize + 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text().data()),
                                             static_cast<int>(text().size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

}  // namespace

BENCHMARK(EncodeNimbra)->Name("Base64Encode1MiB/nimbra");
BENCHMARK(EncodeReference)->Name("Base64Encode1MiB/reference");
BENCHMARK(DecodeNimbra)->Name("Base64Decode1MiB/nimbra");
BENCHMARK(DecodeReference)->Name("Base64Decode1MiB/reference");
