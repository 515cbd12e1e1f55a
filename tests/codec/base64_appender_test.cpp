/*
 * Checks that Base64 text built piece by piece equals the text of all pieces joined. append_all
 * writes a list of plain and repeated pieces into a buffer of exactly the needed size and returns
 * the text with the joined bytes. The tests compare this with openssl or with the whole-text
 * encoder. The last test checks the bound on the buffer.
 */
#include "codec/base64_appender.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "support/openssl_tool.h"

namespace nimbra::codec {
namespace {

// `length` counts only for plain pieces: {5, -1} is five random bytes, while {0, 1} is all of
// repeated[1].
struct Piece {
  std::size_t length;
  int repeated;  // -1: plain bytes; else which of the repeated pieces
};

std::string random_bytes(std::mt19937& random, std::size_t n) {
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Appends the pieces and returns the text with the joined bytes beside it.
std::pair<std::string, std::string> append_all(const std::vector<Piece>& pieces,
                                               const std::vector<std::string>& repeated, std::mt19937& random) {
  // Two passes are needed: the joined size must be known before the buffer can be made. The first
  // pass keeps its random bytes in `plain`, and the second takes them from there in the same
  // order.
  std::string joined;
  std::vector<std::string> plain;
  for (const Piece& p : pieces) joined += p.repeated < 0 ? plain.emplace_back(random_bytes(random, p.length))
                                                         : repeated[static_cast<std::size_t>(p.repeated)];
  // "?" is not a Base64 character, so a place the appender skips shows up in the comparison.
  std::string text(base64_encoded_length(joined.size()), '?');
  Base64Appender appender(text.data(), text.size());
  std::size_t next_plain = 0;
  for (const Piece& p : pieces) {
    if (p.repeated < 0)
      appender.append(plain[next_plain++]);
    else
      appender.append_repeated(repeated[static_cast<std::size_t>(p.repeated)]);
  }
  // Up to two bytes may still be waiting for a full group of three; finish() has to write them
  // with their padding before the size is right.
  appender.finish();
  EXPECT_EQ(appender.size(), text.size());
  return {text, joined};
}

TEST(Base64Appender, PiecesGiveTheTextOfTheWholeAtEveryAlignment) {
  std::mt19937 random(20261224);
  // Repeated pieces of each length modulo 3, and one too short to be kept.
  const std::vector<std::string> repeated = {random_bytes(random, 6000), random_bytes(random, 6001),
                                             random_bytes(random, 6002), random_bytes(random, 100)};
  // Each repeated piece after 0, 1 and 2 waiting bytes, twice in a row, and
  // plain pieces of 0 to 4 bytes between them.
  const std::vector<std::vector<Piece>> cases = {
      {},
      {{1, -1}},
      {{2, -1}},
      {{0, -1}, {5, -1}, {1, -1}, {1, -1}, {4, -1}},
      {{0, 0}, {1, -1}, {0, 0}, {1, -1}, {0, 0}, {1, -1}, {0, 0}},
      {{0, 1}, {0, 1}, {0, 1}, {0, 1}},
      {{0, 2}, {0, 2}, {0, 2}, {2, -1}, {0, 2}},
      {{1, -1}, {0, 1}, {2, -1}, {0, 2}, {0, 0}, {3, -1}, {0, 3}, {0, 1}, {1, -1}},
      {{0, 3}, {1, -1}, {0, 3}, {0, 3}},
  };
  // 6001 leaves 1 modulo 3, so four such pieces in a row begin at offsets 0, 1, 2 and 0.
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto [text, joined] = append_all(cases[c], repeated, random);
    EXPECT_EQ(text, test::openssl({"base64", "-A"}, joined)) << "case " << c;
  }
}

TEST(Base64Appender, RandomPiecesAgreeWithTheWholeEncoder) {
  std::mt19937 random(7);
  const std::vector<std::string> repeated = {random_bytes(random, 4096), random_bytes(random, 9000)};
  for (int round = 0; round < 50; ++round) {
    std::vector<Piece> pieces;
    for (int k = 0; k < 40; ++k) {
      const auto kind = static_cast<int>(random() % 5);
      // Kinds 0 and 1 pick that repeated piece; the other three give a plain piece of 0 to 7
      // bytes.
      pieces.push_back(kind < 2 ? Piece{0, kind} : Piece{random() % 8, -1});
    }
    const auto [text, joined] = append_all(pieces, repeated, random);
    ASSERT_EQ(text, EncodeBase64Text(joined)) << "round " << round;
  }
}

TEST(Base64Appender, RefusesToWritePastItsBuffer) {
  std::string text(8, '?');
  // The appender is told of 4 of the 8 characters. "abc" fills them exactly, and the refused "def"
  // must leave the rest untouched.
  Base64Appender appender(text.data(), 4);
  appender.append("abc");
  EXPECT_THROW(appender.append("def"), std::length_error);
  EXPECT_EQ(text, "YWJj????");
}

}  // namespace
}  // namespace nimbra::codec
