/*
 * Folds whole 64-byte blocks into the eight chaining words, in plain C++ or with the x86 SHA
 * instructions. Both routes take the same arguments and leave the same state, so compress is free
 * to pick one on each call by asking have_sha_extensions. Padding and partial blocks are the
 * caller's job. A count of 0 leaves the state as it was.
 */
#include "cipher/sha256_compress.h"

#include <array>

#include "platform/secure_memory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Stays undefined on other processors, where the #if further down reads it as 0 and takes the
// fallback branch.
#define NIMBRA_SHA_EXTENSIONS 1
#endif

namespace nimbra::cipher::sha256 {
namespace {

// The 16-byte alignment is required by the aligned _mm_load_si128 in compress_sha_extensions,
// which faults on an unaligned address.
alignas(16) constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// Reading byte by byte works at any address and on either host byte order. The casts come before
// the shifts because a promoted int could overflow at << 24.
std::uint32_t load_be32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) noexcept {
  std::uint32_t w[64];
  for (; count != 0; --count, blocks += 64) {
    for (std::size_t t = 0; t < 16; ++t) w[t] = load_be32(blocks + 4 * t);
    // Each further word mixes four earlier ones: w[16] comes from w[0], w[1], w[9] and w[14].
    for (std::size_t t = 16; t < 64; ++t) {
      const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (std::size_t t = 0; t < 64; ++t) {
      const std::uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables move from h down to a so that each one takes its neighbour's old value; the
      // other direction would smear one value through them all.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains the blocks: the next pass starts from
    // these sums.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
  // The schedule starts as a copy of the message (a passphrase, for the
  // string cipher).
  platform::secure_wipe(w, sizeof w);
}

#if NIMBRA_SHA_EXTENSIONS

// The static local runs the CPUID queries on the first call only, and C++ makes that
// initialisation thread-safe.
bool have_sha_extensions() noexcept {
  static const bool available = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    // This second query overwrites c, so the SSSE3 and SSE4.1 bits had to be taken out before it.
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
  }();
  return available;
}

// The target attribute enables these instructions for this function alone. Call it only after
// have_sha_extensions has returned true, or the processor may meet an instruction it does not
// know.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_extensions(std::uint32_t* state,
                                                                         const std::uint8_t* blocks,
                                                                         std::size_t count) noexcept {
  // Byte order of each 32-bit word, big-endian in the message.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The instructions keep the state as ABEF and CDGH.
  __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // Lanes from high to low: this gives C D A B and the next line E F G H. The alignr then joins A
  // B with E F, and the blend joins C D with G H.
  abcd = _mm_shuffle_epi32(abcd, 0xB1);
  efgh = _mm_shuffle_epi32(efgh, 0x1B);
  __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);

  // Message words four at a time: w[g] holds words 4g .. 4g + 3.
  __m128i w[16];
  for (; count != 0; --count, blocks += 64) {
    const __m128i abef_before = abef, cdgh_before = cdgh;
    for (int g = 0; g < 4; ++g)
      w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), swap);
    // For g = 4, msg1 covers words 0 to 4, the alignr picks out words 9 to 12 (the w[t - 7]
    // terms), and msg2 finishes words 16 to 19 from words 14 and 15.
    for (int g = 4; g < 16; ++g) {
      __m128i next = _mm_sha256msg1_epu32(w[g - 4], w[g - 3]);
      next = _mm_add_epi32(next, _mm_alignr_epi8(w[g - 1], w[g - 2], 4));
      w[g] = _mm_sha256msg2_epu32(next, w[g - 1]);
    }
    for (int g = 0; g < 16; ++g) {
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants.data() + 4 * g));
      const __m128i wk = _mm_add_epi32(w[g], k);
      // Each instruction does two rounds with the low two words of wk, so 0x0E moves the upper two
      // down for the second. After two rounds the old ABEF is the new CDGH, which is why the
      // variables swap roles and are back in place after four.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  platform::secure_wipe(w, sizeof w);

  // Undoes the lane order set up before the loop, so that the caller's words are stored as a to h
  // again.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool have_sha_extensions() noexcept { return false; }

// Keeps the function callable on every platform with the same result.
void compress_sha_extensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) noexcept {
  compress_portable(state, blocks, count);
}

#endif

void compress(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) noexcept {
  if (have_sha_extensions())
    compress_sha_extensions(state, blocks, count);
  else
    compress_portable(state, blocks, count);
}

}  // namespace nimbra::cipher::sha256
