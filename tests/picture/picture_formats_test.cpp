// Every format through the whole logo trial: the same small picture saved by
// ImageMagick in each format must come back pixel for pixel (lossless
// formats exactly, 16-bit bitmaps within their 5- and 6-bit precision), and
// only TIFF and WebP are the system decoder's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture/picture_fixtures.h"
#include "picture/byte_reader.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

namespace nimbra::test {
namespace {

using picture::le16;
using picture::le32;

// What the file must be for the case to test what it says.
using FileCheck = std::function<void(std::span<const std::uint8_t>)>;

// BMP fields at fixed offsets: the file header takes 14 bytes, so the bit count at byte 14 of the
// info header is at 28 and the compression at 30. The lambda captures by copy because it runs long
// after this call has returned.
FileCheck bmp(unsigned bits, std::uint32_t compression) {
  return [=](std::span<const std::uint8_t> f) {
    ASSERT_EQ(le16(f, 28), bits) << "bit count";
    ASSERT_EQ(le32(f, 30), compression) << "compression";
  };
}
// The signature (8 bytes), the IHDR chunk's length and type (4 each), and the width and height (4
// each) come first, so the bit depth is at 24, the colour type at 25 and the interlace method at
// 28.
FileCheck png(unsigned depth, unsigned colour_type, bool interlaced = false) {
  return [=](std::span<const std::uint8_t> f) {
    ASSERT_EQ(f[24], depth) << "bit depth";
    ASSERT_EQ(f[25], colour_type) << "colour type";
    ASSERT_EQ(f[28], interlaced ? 1 : 0) << "interlace";
  };
}
FileCheck starts_with(std::string prefix) {
  return [=](std::span<const std::uint8_t> f) {
    // Must come before the comparison: a failed ASSERT leaves the lambda, so a file shorter than
    // the prefix never yields an iterator past its end.
    ASSERT_GE(f.size(), prefix.size());
    ASSERT_EQ(std::string(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(prefix.size())), prefix);
  };
}

// One row of the table: how to make the file, how to prove it is the intended variant, and what
// decoding it must give.
struct FormatCase {
  const char* name;
  // At most 24, the limit of pattern_picture.
  int colours;  // of the source picture
  std::vector<std::string> arguments;
  std::string output;
  FileCheck check;
  bool system_decoder = false;
  // Largest difference passed on to same_pixels; 0 demands exact pixels.
  int tolerance = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class PictureFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormat, DecodesToTheSourcePixels) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  const FormatCase& c = GetParam();
  TempDir dir;
  const SourcePicture source = pattern_picture(c.colours);
  const std::string file = convert_picture(dir, source, c.arguments, c.output);
  // A fatal failure inside the check returns only from its lambda. This macro ends the test too,
  // so a file of the wrong variant is never decoded as if it proved something.
  ASSERT_NO_FATAL_FAILURE(c.check(bytes_of(file)));

  const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(file));
  EXPECT_TRUE(same_pixels(logo.bitmap, source, c.tolerance));
  EXPECT_EQ(logo.system_decoder, c.system_decoder);
}

// Rows that stop after the check expect exact pixels and no system decoder. The icon prefixes give
// their length of 4 because a plain literal would end at its first zero byte, leaving an empty
// prefix that matches every file. The 16-bit rows allow 8, since a five-bit channel has 32 levels
// about 8 apart.
const FormatCase kFormats[] = {
    {"png_palette", 24, {}, "PNG8:p.png", png(8, 3)},
    {"png_palette_4bit", 8, {"-define", "png:bit-depth=4"}, "PNG8:p.png", png(4, 3)},
    {"png_rgb_interlaced", 24, {"-interlace", "PNG"}, "PNG24:i.png", png(8, 2, true)},
    {"png_rgba", 24, {}, "PNG32:a.png", png(8, 6)},
    {"png_16bit", 24, {}, "PNG48:d.png", png(16, 2)},
    {"png_16bit_rgba_interlaced", 24, {"-interlace", "PNG"}, "PNG64:d.png", png(16, 6, true)},
    {"gif", 24, {}, "GIF:g.gif", starts_with("GIF8")},
    {"gif_interlaced", 24, {"-interlace", "GIF"}, "GIF:g.gif", starts_with("GIF8")},
    {"icon_32bit_entry", 24, {}, "ICO:i.ico", starts_with(std::string("\0\0\1\0", 4))},
    {"icon_4bit_entry", 8, {"-type", "palette"}, "ICO:i.ico", starts_with(std::string("\0\0\1\0", 4))},
    {"bmp_1bit", 2, {"-type", "bilevel"}, "BMP3:b.bmp", bmp(1, 0)},
    {"bmp_4bit", 8, {"-type", "palette"}, "BMP3:b.bmp", bmp(4, 0)},
    {"bmp_8bit", 24, {"-type", "palette", "-compress", "none"}, "BMP3:b.bmp", bmp(8, 0)},
    {"bmp_8bit_rle8", 24, {"-type", "palette", "-compress", "RLE"}, "BMP3:b.bmp", bmp(8, 1)},
    {"bmp_8bit_rle8_v5", 24, {"-type", "palette", "-compress", "RLE"}, "BMP:b.bmp", bmp(8, 1)},
    {"bmp_24bit", 24, {"-type", "truecolor"}, "BMP3:b.bmp", bmp(24, 0)},
    {"bmp_24bit_v5", 24, {"-type", "truecolor"}, "BMP:b.bmp", bmp(24, 0)},
    {"bmp_32bit_bitfields", 24, {"-alpha", "set"}, "BMP:b.bmp", bmp(32, 3)},
    {"bmp_16bit_555", 24, {"-define", "bmp:subtype=RGB555"}, "BMP:b.bmp", bmp(16, 3), false, 8},
    {"bmp_16bit_565", 24, {"-define", "bmp:subtype=RGB565"}, "BMP:b.bmp", bmp(16, 3), false, 8},
    {"tiff_lzw", 24, {"-compress", "lzw"}, "TIFF:t.tif", starts_with("II*"), true},
    {"tiff_big_endian_palette", 24, {"-define", "tiff:endian=msb", "-type", "palette"}, "TIFF:t.tif", starts_with("MM"), true},
    {"webp_lossless", 24, {"-define", "webp:lossless=true"}, "WEBP:w.webp", starts_with("RIFF"), true},
};

// Names become part of the test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lossless, PictureFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Lossy JPEG: block interiors, away from the 8 x 8 block edges' ringing.
struct JpegCase {
  const char* name;
  std::vector<std::string> arguments;
  unsigned frame_marker;  // 0xC0 baseline, 0xC2 progressive
  // Also decides whether the Adobe marker is required: only for 4.
  unsigned components;
  int tolerance;
  bool grey = false;  // a grey source, saved as a one-component JPEG
};

void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }

class JpegFormat : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegFormat, DecodesCloseToTheSource) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  const JpegCase& c = GetParam();
  TempDir dir;
  const SourcePicture source = block_picture(c.grey);
  // A copy, because the parameter is const and the quality has to be appended.
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.end(), {"-quality", "95"});
  const std::string file = convert_picture(dir, source, arguments, "JPEG:j.jpg");
  // A two-character string: 0xFF, then the case's marker byte.
  const std::size_t frame = file.find(std::string{'\xFF', static_cast<char>(c.frame_marker)});
  ASSERT_NE(frame, std::string::npos) << "frame marker";
  // The component count follows the marker (2 bytes), segment length (2), precision (1), height
  // (2) and width (2), hence 9 bytes on.
  ASSERT_EQ(static_cast<unsigned char>(file.at(frame + 9)), c.components) << "components";
  if (c.components == 4) {
    ASSERT_NE(file.find("Adobe"), std::string::npos) << "Adobe marker";
  }
  const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(file));
  EXPECT_FALSE(logo.system_decoder);
  // Fatal, because the loops below read the bitmap at the source's coordinates.
  ASSERT_EQ(logo.bitmap.width(), source.width);
  ASSERT_EQ(logo.bitmap.height(), source.height);
  // Starting at 2 with steps of 8 and 4 pixels each way covers pixels 2 to 5 of every block: x
  // runs 2 to 5, then 10 to 13, and last 26 to 29 of a width of 32.
  for (int y = 2; y < source.height; y += 8) {
    for (int x = 2; x < source.width; x += 8) {
      for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 4; ++dx) {
          const Rgba e = source.at(x + dx, y + dy);
          const platform::RgbColor a = logo.bitmap.pixel(x + dx, y + dy);
          EXPECT_NEAR(a.red, e.red, c.tolerance) << x + dx << ',' << y + dy;
          EXPECT_NEAR(a.green, e.green, c.tolerance) << x + dx << ',' << y + dy;
          EXPECT_NEAR(a.blue, e.blue, c.tolerance) << x + dx << ',' << y + dy;
        }
      }
    }
  }
}

// The greyscale row sets `grey` so that the source has no colour for the conversion to lose;
// otherwise the channels could not match.
const JpegCase kJpegs[] = {
    {"baseline", {}, 0xC0, 3, 12},
    {"progressive", {"-interlace", "JPEG"}, 0xC2, 3, 12},
    {"greyscale", {"-colorspace", "Gray"}, 0xC0, 1, 12, true},
    {"cmyk_adobe", {"-colorspace", "CMYK"}, 0xC0, 4, 16},
};

INSTANTIATE_TEST_SUITE_P(Lossy, JpegFormat, ::testing::ValuesIn(kJpegs),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace nimbra::test
