#include "codec/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>

#include "pdf_test_support.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Codes packed most significant bit first, the last byte padded with zeros.
struct CodeWriter {
  Bytes bytes;
  std::uint32_t accumulator = 0;
  unsigned pending = 0;
  void put(unsigned code, unsigned width) {
    accumulator = (accumulator << width) | code;
    pending += width;
    while (pending >= 8) {
      pending -= 8;
      bytes.push_back(static_cast<std::uint8_t>(accumulator >> pending));
    }
    accumulator &= (1u << pending) - 1u;
  }
  Bytes finish() {
    if (pending > 0) bytes.push_back(static_cast<std::uint8_t>(accumulator << (8 - pending)));
    pending = 0;
    return std::move(bytes);
  }
};

// The greedy method step by step: per first byte a list of (code, recorded
// length) sorted by length, a window of the longest length, seek back after
// each match. Slow and plain; the fast encoder must match it byte for byte.
Bytes reference_encode(const Bytes& in) {
  CodeWriter writer;
  auto put = [&](unsigned code, unsigned width) { writer.put(code, width); };
  std::vector<Bytes> table;
  std::array<std::vector<std::pair<unsigned, std::size_t>>, 256> lists;
  unsigned width = 9;
  unsigned next = 0;
  std::size_t longest = 1;
  auto start = [&] {
    put(256, width);
    width = 9;
    table.assign(4096, {});
    for (unsigned c = 0; c < 256; ++c) {
      table[c] = {static_cast<std::uint8_t>(c)};
      lists[c] = {{c, 1}};
    }
    next = 258;
    longest = 1;
  };
  std::size_t position = 0;
  start();
  for (;;) {
    const std::size_t remembered = position;
    const std::size_t length = std::min(longest, in.size() - position);
    if (length == 0) break;
    const std::uint8_t* window = in.data() + position;
    if (next == 4096)
      start();
    else if (next >= 259)
      table[next - 1].push_back(window[0]);
    auto& list = lists[window[0]];
    unsigned code = window[0];
    std::size_t matched = 1;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const Bytes& entry = table[it->first];
      if (entry.size() <= length && std::equal(entry.begin(), entry.end(), window)) {
        code = it->first;
        matched = entry.size();
        break;
      }
    }
    position = remembered + matched;
    put(code, width);
    table[next] = table[code];
    const auto at = std::upper_bound(list.begin(), list.end(), matched + 1,
                                     [](std::size_t l, const auto& e) { return l < e.second; });
    list.insert(at, {next, matched + 1});
    longest = std::max(longest, matched + 1);
    ++next;
    if (next == 512 || next == 1024 || next == 2048) ++width;
  }
  put(257, width);
  return writer.finish();
}

// The textbook greedy encoder: one (prefix code, byte) lookup per input byte.
// Also tells where the table restarted: the input position of the byte that
// begins the first match after each clear code.
struct PlainEncoding {
  Bytes bytes;
  std::vector<std::size_t> restarts;
};

PlainEncoding plain_encode(const Bytes& in) {
  CodeWriter writer;
  PlainEncoding result;
  std::unordered_map<std::uint32_t, unsigned> table;
  unsigned width = 9;
  unsigned next = 258;
  auto learned = [&] {
    ++next;
    if (next == 512 || next == 1024 || next == 2048) ++width;
  };
  writer.put(256, width);
  if (!in.empty()) {
    unsigned code = in[0];
    for (std::size_t i = 1; i < in.size(); ++i) {
      const std::uint32_t key = (code << 8) | in[i];
      if (const auto it = table.find(key); it != table.end()) {
        code = it->second;
        continue;
      }
      writer.put(code, width);
      if (next == 4095) {
        writer.put(256, width);
        table.clear();
        next = 258;
        width = 9;
        result.restarts.push_back(i);
      } else {
        table.emplace(key, next);
        learned();
      }
      code = in[i];
    }
    writer.put(code, width);
    learned();
  }
  writer.put(257, width);
  result.bytes = writer.finish();
  return result;
}

Bytes decode(const Bytes& in) {
  Bytes out;
  LZWDecode(in, out);
  return out;
}

Bytes random_bytes(std::size_t n, unsigned seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, alphabet - 1);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(byte(rng));
  return out;
}

TEST(LzwEncode, KnownVectors) {
  EXPECT_EQ(LZWEncode(Bytes{}), (Bytes{0x80, 0x40, 0x40}));
  EXPECT_EQ(LZWEncode(Bytes{0x41}), (Bytes{0x80, 0x10, 0x60, 0x20}));
}

TEST(LzwEncode, MatchesGreedyReferenceAndRoundTrips) {
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases = {
      {"random 20000", random_bytes(20000, 1)},
      {"random small alphabet", random_bytes(50000, 2, 4)},
      {"run of one byte", Bytes(100000, 0x41)},
      {"two bytes", Bytes{0x41, 0x41}},
      {"text", {}},
      {"random 300000", random_bytes(300000, 3)},
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string word = "line " + std::to_string(i % 97) + " of the invoice; ";
    cases[4].data.insert(cases[4].data.end(), word.begin(), word.end());
  }
  // Every length around the 9/10/11/12-bit boundaries and the first restart.
  for (std::size_t n = 0; n < 40; ++n) cases.push_back({"short", random_bytes(n, static_cast<unsigned>(n))});
  for (std::size_t n : {253u, 254u, 255u, 256u, 257u, 511u, 767u, 1023u, 1800u, 3837u, 3838u, 3839u, 3840u}) {
    cases.push_back({"boundary", random_bytes(n, static_cast<unsigned>(n) + 100)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.data.size()));
    const Bytes encoded = LZWEncode(c.data);
    ASSERT_EQ(encoded, reference_encode(c.data));
    EXPECT_EQ(decode(encoded), c.data);
  }
}

// Runs of random lengths up to max_run; `white` of them are 0xFF, the others
// of any byte value.
Bytes random_runs(std::size_t n, unsigned seed, double white, std::size_t max_run) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution is_white(white);
  std::uniform_int_distribution<int> any_byte(0, 255);
  // Lengths spread over every scale up to max_run.
  std::uniform_real_distribution<double> scale(0.0, std::log(static_cast<double>(max_run)));
  Bytes out;
  while (out.size() < n) {
    const auto byte = static_cast<std::uint8_t>(is_white(rng) ? 0xFF : any_byte(rng));
    const auto length = static_cast<std::size_t>(std::exp(scale(rng)));
    out.insert(out.end(), std::min(length, n - out.size()), byte);
  }
  return out;
}

// Random bytes, each different from the one before.
Bytes no_runs(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> step(1, 255);
  Bytes out(n);
  int byte = 0;
  for (auto& b : out) b = static_cast<std::uint8_t>(byte = (byte + step(rng)) % 256);
  return out;
}

// The fast encoder's walk along runs against the plain encoder: runs long and
// short, of every byte value, ending the input, and a table that fills in the
// middle of a run.
TEST(LzwEncode, MatchesPlainEncoderOnRunsAndNoRuns) {
  struct Case {
    std::string name;
    Bytes data;
  };
  std::vector<Case> cases;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    cases.push_back({"mostly white, long runs", random_runs(60000 + seed * 7919, seed, 0.8, 5000)});
    cases.push_back({"mixed runs", random_runs(30000 + seed * 3571, seed + 100, 0.3, 300)});
    cases.push_back({"short runs", random_runs(20000, seed + 200, 0.5, 4)});
    cases.push_back({"no runs", no_runs(10000 + seed * 997, seed + 300)});
  }
  // Noise, then one run: the table fills somewhere inside the run.
  for (std::size_t noise : {3000u, 4000u, 5000u, 6000u, 7000u}) {
    Bytes data = no_runs(noise, static_cast<unsigned>(noise));
    data.insert(data.end(), 400000, 0xFF);
    cases.push_back({"noise then a run", std::move(data)});
  }
  // One run long enough to fill the table by itself (about 7.4 MB).
  cases.push_back({"one run past a restart", Bytes(8'000'000, 0x00)});
  // Runs of every byte value in a shuffled order, each as long as its value.
  {
    std::vector<int> order(256);
    for (int b = 0; b < 256; ++b) order[static_cast<std::size_t>(b)] = b;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    Bytes data;
    for (int round = 0; round < 3; ++round)
      for (int b : order) data.insert(data.end(), static_cast<std::size_t>(b + 1 + round * 50), static_cast<std::uint8_t>(b));
    cases.push_back({"every byte value", std::move(data)});
  }

  std::size_t restarts_inside_runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", size " + std::to_string(c.data.size()));
    const PlainEncoding plain = plain_encode(c.data);
    const Bytes encoded = LZWEncode(c.data);
    ASSERT_EQ(encoded, plain.bytes);
    EXPECT_EQ(decode(encoded), c.data);
    for (const std::size_t at : plain.restarts)
      if (at + 1 < c.data.size() && c.data[at - 1] == c.data[at] && c.data[at] == c.data[at + 1]) ++restarts_inside_runs;
  }
  // The cases above do restart inside runs.
  EXPECT_GE(restarts_inside_runs, 3u);
}

TEST(LzwEncode, TableFullSendsTwelveBitClearAndDropsToNineBits) {
  const Bytes data = random_bytes(20000, 1);
  const Bytes encoded = LZWEncode(data);
  // Walk the codes with the widths the table size implies.
  std::size_t bit = 0;
  auto read = [&](unsigned width) {
    unsigned code = 0;
    for (unsigned k = 0; k < width; ++k, ++bit) code = (code << 1) | ((static_cast<unsigned>(encoded[bit / 8]) >> (7 - bit % 8)) & 1u);
    return code;
  };
  ASSERT_EQ(read(9), 256u);
  unsigned entries = 258;
  unsigned width = 9;
  int clears = 0;
  for (;;) {
    const unsigned code = read(width);
    if (code == 257) break;
    if (code == 256) {
      EXPECT_EQ(width, 12u);
      EXPECT_EQ(entries, 4096u);
      ++clears;
      entries = 258;
      width = 9;
      continue;
    }
    ++entries;
    if (entries == 512 || entries == 1024 || entries == 2048) ++width;
  }
  EXPECT_GE(clears, 1);
}

TEST(LzwEncode, StreamsKeepTheirPositions) {
  platform::MemoryStream source(Bytes{1, 2, 3, 1, 2, 3});
  source.position = 4;  // the encoder reads from the start whatever the position
  platform::MemoryStream destination(Bytes{9, 9});
  destination.position = 2;
  LZWEncode(source, destination);
  EXPECT_EQ(Bytes(destination.bytes.begin(), destination.bytes.begin() + 2), (Bytes{9, 9}));
  EXPECT_EQ(Bytes(destination.bytes.begin() + 2, destination.bytes.end()), LZWEncode(Bytes{1, 2, 3, 1, 2, 3}));
}

TEST(LzwDecode, Failures) {
  struct Case {
    const char* name;
    Bytes input;
    const char* message;
    Bytes decoded_before;
  };
  const Bytes run = LZWEncode(Bytes(40, 0x41));
  const Bytes truncated(run.begin(), run.end() - 2);
  const std::vector<Case> cases = {
      {"empty", {}, "LZWDecode: End of stream", {}},
      // clear (9 bits) then code 258 (9 bits): 1000 0000 0100 0000 10..
      {"first code 258", {0x80, 0x40, 0x80}, "LZWDecode: code>=idxCodeTable", {}},
      // clear then 'A' then code 300 (not defined yet)
      {"undefined code", {0x80, 0x10, 0x65, 0x80}, "LZWDecode: code>=idxCodeTable", {0x41}},
      {"no end-of-data", {0x80, 0x10, 0x40}, "LZWDecode: End of stream", {0x41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryStream source(c.input);
    platform::MemoryStream destination;
    try {
      LZWDecode(source, destination);
      FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(destination.bytes, c.decoded_before);
  }
  // A truncated real stream keeps what it decoded.
  Bytes partial;
  EXPECT_THROW(LZWDecode(truncated, partial), std::runtime_error);
  EXPECT_FALSE(partial.empty());
  EXPECT_TRUE(std::all_of(partial.begin(), partial.end(), [](std::uint8_t b) { return b == 0x41; }));
}

TEST(LzwDecode, EmptyAndTrailingBytes) {
  EXPECT_TRUE(decode({0x80, 0x40, 0x40}).empty());
  Bytes with_tail = LZWEncode(Bytes{1, 2, 3});
  const std::size_t encoded_size = with_tail.size();
  with_tail.insert(with_tail.end(), {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(decode(with_tail), (Bytes{1, 2, 3}));
  platform::MemoryStream source(with_tail);
  platform::MemoryStream destination;
  LZWDecode(source, destination);
  EXPECT_EQ(source.position, encoded_size);  // the tail is not read
}

TEST(LzwDecode, RefusesDataCodeWhenTableIsFull) {
  // 3838 data codes fill the table (258..4095); a further data code instead
  // of a clear is refused rather than written past the table.
  CodeWriter writer;
  auto put = [&](unsigned code, unsigned width) { writer.put(code, width); };
  put(256, 9);
  unsigned entries = 258;
  unsigned width = 9;
  while (entries < 4096) {
    put(0x41, width);
    ++entries;
    if (entries == 512 || entries == 1024 || entries == 2048) ++width;
  }
  put(0x42, width);
  put(257, width);
  const Bytes stream = writer.finish();
  Bytes out;
  try {
    LZWDecode(stream, out);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "LZWDecode: code>=idxCodeTable");
  }
  EXPECT_EQ(out, Bytes(3838, 0x41));
}

// qpdf, an independent reader, decodes our streams.
TEST(LzwDecode, IndependentReaderDecodesOurStreams) {
  if (!test::have_tool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  test::TempDir dir;
  const std::vector<Bytes> inputs = {random_bytes(20000, 7), Bytes(70000, 0x5A), random_bytes(9000, 8, 3), {}};
  for (const Bytes& input : inputs) {
    SCOPED_TRACE(input.size());
    const std::string path = dir.write("lzw.pdf", test::pdf_with_stream(LZWEncode(input), "/LZWDecode"));
    const auto result = test::run_command({"qpdf", "--show-object=4", "--filtered-stream-data", path});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(input.begin(), input.end()));
  }
}

}  // namespace
}  // namespace nimbra::codec
