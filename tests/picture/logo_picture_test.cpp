// The logo step: how much of the host's text is decoded, what becomes of
// bytes no decoder takes, and the notice handler.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/base64.h"
#include "picture/picture_fixtures.h"
#include "platform/notice.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

namespace nimbra::test {
namespace {

using picture::decode_logo_text;
using picture::LoadLogoPicture;

std::vector<std::uint8_t> decode(const std::string& text, std::int64_t length) {
  return decode_logo_text(text.c_str(), length);
}
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string failure_of(const std::vector<std::uint8_t>& data) {
  try {
    LoadLogoPicture(data);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(LogoText, LengthDecidesHowMuchIsRead) {
  const std::string text = codec::EncodeBase64Text("logo bytes!!");  // 16 characters, 12 bytes
  ASSERT_EQ(text.size(), 16U);
  EXPECT_TRUE(decode(text, 0).empty());
  EXPECT_TRUE(decode(text, -1).empty());
  EXPECT_TRUE(decode(text, INT64_MIN).empty());
  for (std::int64_t n : {1, 2, 3}) {
    try {
      decode(text, n);
      ADD_FAILURE() << n << " characters accepted";
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
  EXPECT_EQ(decode(text, 4), bytes("log"));
  EXPECT_EQ(decode(text, 7), bytes("log"));  // n div 4 groups
  EXPECT_EQ(decode(text, 16), bytes("logo bytes!!"));
  // One short of the text: the last group of four is lost.
  EXPECT_EQ(decode(text, 15), bytes("logo byte"));
}

TEST(LogoText, NeverReadsPastTheTerminatingZero) {
  const std::string text = codec::EncodeBase64Text("guarded logo");
  // Exactly the text and its zero on the heap: AddressSanitizer reports any
  // read beyond.
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  for (std::int64_t length : {std::int64_t{17}, std::int64_t{1} << 20, std::int64_t{0x7FFFFFFF},
                              std::int64_t{0x80000000}, (std::int64_t{1} << 32) + 8, INT64_MAX}) {
    EXPECT_EQ(decode_logo_text(copy.get(), length), bytes("guarded logo")) << length;
  }
  // A text shorter than four characters stays a range error; an empty one
  // and a null pointer give nothing.
  EXPECT_THROW(decode_logo_text("QQ", 100), std::range_error);
  EXPECT_TRUE(decode_logo_text("", 100).empty());
  EXPECT_TRUE(decode_logo_text(nullptr, 100).empty());
}

TEST(LogoPicture, BytesNoDecoderTakes) {
  // Four characters of a one-byte file: one byte, too short for a bitmap.
  const std::vector<std::uint8_t> one = decode(codec::EncodeBase64Text("A"), 4);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(failure_of(one), "Stream read error");
  EXPECT_EQ(failure_of(bytes("13 bytes long")), "Stream read error");
  EXPECT_EQ(failure_of(bytes("BM short")), "Stream read error");
  EXPECT_EQ(failure_of(bytes("fourteen bytes")), "Bitmap image is not valid");
  EXPECT_EQ(failure_of(bytes("This is a longer text that is no picture at all.")), "Bitmap image is not valid");
  // Signatures of the other formats with nothing valid behind them fall
  // through to the bitmap decoder too.
  EXPECT_EQ(failure_of(bytes("\x89PNG\r\n\x1a\n broken broken")), "Bitmap image is not valid");
  EXPECT_EQ(failure_of(bytes("GIF89a broken broken")), "Bitmap image is not valid");
  EXPECT_EQ(failure_of(bytes(std::string("II*\0 broken broken", 18))), "Bitmap image is not valid");
  EXPECT_EQ(failure_of(bytes(std::string("RIFF\x10\0\0\0WEBPVP8 broken", 22))), "Bitmap image is not valid");
  EXPECT_EQ(failure_of(bytes("\xFF\xD8\xFF broken broken")), "Bitmap image is not valid");
}

TEST(LogoPicture, NoBytesAreAnEmptyPicture) {
  const picture::LogoPicture logo = LoadLogoPicture({});
  EXPECT_TRUE(logo.bitmap.empty());
  EXPECT_FALSE(logo.system_decoder);
}

TEST(LogoPicture, ThroughTheTextStep) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const SourcePicture source = pattern_picture(24);
  const std::string text = codec::EncodeBase64Text(convert_picture(dir, source, {}, "GIF:l.gif"));
  const picture::LogoPicture logo = LoadLogoPicture(decode(text, static_cast<std::int64_t>(text.size())));
  EXPECT_TRUE(same_pixels(logo.bitmap, source));
}

std::vector<std::string> noticed;
void NIMBRA_CALL record_notice(const char* text) { noticed.emplace_back(text); }

TEST(Notice, GoesToTheHandlerWhileOneIsSet) {
  noticed.clear();
  platform::send_notice("before");
  platform::set_notice_handler(record_notice);
  platform::send_notice("Imagen Correcta");
  platform::set_notice_handler(nullptr);
  platform::send_notice("after");
  EXPECT_EQ(noticed, std::vector<std::string>{"Imagen Correcta"});
}

}  // namespace
}  // namespace nimbra::test
