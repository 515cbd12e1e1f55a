/*
 * Pins the exact text of the Ascii85 encoder: how groups are written, where lines break and how
 * the stream form treats its destination. Expected strings are spelled out for small inputs. A
 * larger input goes through LZW and Ascii85 and is decoded again by qpdf, so the encoder is also
 * held to an outside reader.
 */
#include "codec/ascii85.h"

#include <gtest/gtest.h>

#include <random>

#include "codec/lzw.h"
#include "pdf_test_support.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Ascii85, Groups) {
  struct Case {
    Bytes input;
    const char* expected;
  };
  // "Man " is 0x4D616E20, in base 85 the digits 24 73 80 78 61; adding 33 to each gives "9jqo^". A
  // last group of n bytes gives n + 1 characters, so a single zero byte is "!!", and "z" is kept
  // for four zeros.
  const Case cases[] = {
      {{}, "~>"},
      {{0, 0, 0, 0}, "z~>"},
      {{0}, "!!~>"},
      {{0, 0, 0, 0, 0}, "z!!~>"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "s8W-!~>"},
      {{'M', 'a', 'n', ' '}, "9jqo^~>"},
      {{'s', 'u', 'r', 'e', '.'}, "F*2M7/c~>"},
      {{0, 0, 0, 1}, "!!!!\"~>"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeASCII85(c.input), c.expected);
}

TEST(Ascii85, LineBreakAfterTwoHundredCharacters) {
  // 41 full groups count 205 > 200: the break follows the 41st group; "z"
  // groups count 5 as well.
  for (const std::uint8_t fill : {std::uint8_t{1}, std::uint8_t{0}}) {
    // Twice 41 groups: the count starts again after a break, so the second one falls right before
    // "~>".
    const std::string text = EncodeASCII85(Bytes(41 * 4 * 2, fill));
    const std::size_t group = fill == 0 ? 1 : 5;
    const auto first_break = text.find("\r\n");
    ASSERT_NE(first_break, std::string::npos);
    EXPECT_EQ(first_break, 41 * group);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n~>");
  }
  // A short last group counts its own width: after 40 whole groups (200)
  // one byte (2) passes the limit, two more bytes after 39 (195 + 3) do not.
  EXPECT_EQ(EncodeASCII85(Bytes(40 * 4 + 1, 1)).substr(200), "!<\r\n~>");
  EXPECT_EQ(EncodeASCII85(Bytes(39 * 4 + 2, 1)).substr(195), "!<E~>");
}

TEST(Ascii85, StreamFormEmptiesTheDestination) {
  platform::MemoryStream source(Bytes{0, 0, 0, 0});
  platform::MemoryStream destination(Bytes{'x', 'y', 'z', 'w', 'v'});
  // Neither the position nor the five old bytes may survive: the result is just the three new
  // characters.
  destination.position = 3;
  EncodeASCII85(source, destination);
  EXPECT_EQ(std::string(destination.bytes.begin(), destination.bytes.end()), "z~>");
}

TEST(Ascii85, IndependentReaderDecodesThroughBothFilters) {
  if (!test::have_tool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  std::mt19937 rng(5);
  Bytes input(5003);
  for (auto& b : input) b = static_cast<std::uint8_t>(rng() % 7 == 0 ? 0 : rng());
  const std::string encoded = EncodeASCII85(LZWEncode(input));
  test::TempDir dir;
  // The filter names stand in decoding order, the reverse of encoding: Ascii85 was applied last
  // and is undone first.
  const std::string path = dir.write(
      "a85.pdf", test::pdf_with_stream(Bytes(encoded.begin(), encoded.end()), "[/ASCII85Decode /LZWDecode]"));
  const auto result = test::run_command({"qpdf", "--show-object=4", "--filtered-stream-data", path});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, std::string(input.begin(), input.end()));
}

}  // namespace
}  // namespace nimbra::codec
