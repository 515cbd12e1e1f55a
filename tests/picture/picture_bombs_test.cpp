// Pictures whose declared size is far beyond what they print: the logo step
// keeps only the control's window of them, so they decode to that window (or
// are refused when decoding needs the whole picture in memory), and the
// window's pixels are those of the whole picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "picture/picture_fixtures.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

namespace nimbra::test {
namespace {

using picture::PictureError;
using picture::PictureWindow;

constexpr PictureWindow kLogoWindow{193, 97};

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// Grey 8-bit PNG of `side` x `side` zero rows (each with filter byte 0).
std::string zero_png(std::uint32_t side, bool interlaced) {
  std::string raw;
  // Adam7 rows are shorter, and there are more of them: zeros either way.
  const std::size_t rows = interlaced ? side * 2 : side;
  raw.assign(rows * (side + 1), '\0');
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  const std::string header = be32(side) + be32(side) + std::string("\x08\x00\x00\x00", 4) + (interlaced ? "\x01" : std::string(1, '\0'));
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", header) + png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

// 8-bit run-length bitmap of `side` x `side` that ends at once: all white.
std::string rle_bitmap(std::uint32_t side) {
  std::string palette(256 * 4, '\0');
  const std::string info = le32(40) + le32(side) + le32(side) + le16(1) + le16(8) + le32(1) + le32(2) + le32(0) +
                           le32(0) + le32(256) + le32(0);
  const std::uint32_t offset = 14 + 40 + 1024;
  return "BM" + le32(offset + 2) + le32(0) + le32(offset) + info + palette + std::string("\x00\x01", 2);
}

// A GIF screen of `side` x `side` with a one-pixel black frame in its corner.
std::string screen_gif(unsigned side) {
  return "GIF89a" + le16(side) + le16(side) + std::string("\x80\0\0\0\0\0\xFF\xFF\xFF", 9) + "," + le16(0) + le16(0) +
         le16(1) + le16(1) + std::string("\0\x02\x02\x44\x01\0;", 7);
}

std::string refusal(const std::string& bytes) {
  try {
    const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(bytes), kLogoWindow);
    return "(" + std::to_string(logo.bitmap.width()) + " x " + std::to_string(logo.bitmap.height()) + ")";
  } catch (const PictureError& e) {
    return e.what();
  }
}

TEST(PictureBombs, HandBuiltBombsDecodeToTheWindowOnly) {
  const struct {
    const char* what;
    std::string bytes;
    platform::RgbColor corner;
  } cases[] = {
      {"PNG of 8192 x 8192 zeros", zero_png(8192, false), platform::kBlack},
      {"interlaced PNG of 4096 x 4096 zeros", zero_png(4096, true), platform::kBlack},
      {"run-length BMP of 8192 x 8192", rle_bitmap(8192), platform::kWhite},
      {"GIF screen of 8192 x 8192", screen_gif(8192), platform::kBlack},
  };
  for (const auto& c : cases) {
    const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(c.bytes), kLogoWindow);
    EXPECT_EQ(logo.bitmap.width(), kLogoWindow.width) << c.what;
    EXPECT_EQ(logo.bitmap.height(), kLogoWindow.height) << c.what;
    EXPECT_EQ(logo.bitmap.pixel(0, 0), c.corner) << c.what;
    EXPECT_EQ(logo.bitmap.pixel(kLogoWindow.width - 1, kLogoWindow.height - 1),
              c.corner == platform::kBlack && c.what[0] == 'G' ? platform::kWhite : c.corner)
        << c.what;
  }
}

// Formats that must hold the whole picture to decode any of it are refused
// from the header beyond the work limit, and decode within it.
TEST(PictureBombs, WholePictureFormatsAreRefusedBeyondTheWorkLimit) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const SourcePicture pixel = pattern_picture(1, 1, 1);
  const std::string too_much = "Picture needs too much memory to decode";
  const struct {
    std::vector<std::string> arguments;
    const char* output;
    std::string expected;
  } cases[] = {
      // Progressive coefficients: 6500 x 6500 grey, 84 MB.
      {{"-scale", "6500x6500!", "-interlace", "JPEG"}, "JPEG:p.jpg", too_much},
      // 4000 x 3000 at 4:2:0, 36 MB: decoded, cut to the window.
      {{"-scale", "4000x3000!", "-colorspace", "sRGB", "-type", "TrueColor", "-sampling-factor", "2x2", "-interlace",
        "JPEG"},
       "JPEG:q.jpg", "(193 x 97)"},
      // Lossless WebP of 4000 x 4000 is decoded whole: 64 MB.
      {{"-scale", "4000x4000!", "-define", "webp:lossless=true"}, "WEBP:w.webp", too_much},
      {{"-scale", "3000x3000!", "-define", "webp:lossless=true"}, "WEBP:v.webp", "(193 x 97)"},
      // A TIFF of one 4200 x 4200 strip, 53 MB.
      {{"-scale", "4200x4200!", "-type", "TrueColor", "-compress", "zip", "-define", "tiff:rows-per-strip=4200"},
       "TIFF:t.tif", too_much},
  };
  for (const auto& c : cases) {
    const std::string bytes = convert_picture(dir, pixel, c.arguments, c.output);
    if (c.expected == too_much) {
      EXPECT_EQ(refusal(bytes), "Bitmap image is not valid") << c.output;  // what the logo step reports
      try {
        if (c.output[0] == 'J') picture::decode_jpeg(bytes_of(bytes), kLogoWindow);
        else picture::decode_system_picture(bytes_of(bytes), kLogoWindow);
        ADD_FAILURE() << c.output << " accepted";
      } catch (const PictureError& e) {
        EXPECT_EQ(std::string(e.what()), too_much) << c.output;
      }
    } else {
      EXPECT_EQ(refusal(bytes), c.expected) << c.output;
    }
  }
}

// The window of a picture is the top-left of the whole, pixel for pixel, in
// every format (JPEG and WebP upsample chroma across the window's edge).
TEST(PictureBombs, WindowIsTheTopLeftOfTheWholePicture) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const SourcePicture source = pattern_picture(24, 261, 133);
  const struct {
    std::vector<std::string> arguments;
    const char* output;
  } cases[] = {
      {{"-sampling-factor", "2x2"}, "JPEG:a.jpg"},  {{"-sampling-factor", "2x1"}, "JPEG:b.jpg"},
      {{"-interlace", "JPEG"}, "JPEG:c.jpg"},       {{"-colorspace", "CMYK"}, "JPEG:d.jpg"},
      {{"-interlace", "PNG"}, "PNG24:e.png"},       {{}, "WEBP:f.webp"},
      {{}, "TIFF:g.tif"},                           {{"-orient", "bottom-right"}, "TIFF:h.tif"},
      {{}, "GIF:i.gif"},                            {{}, "BMP3:j.bmp"},
      {{"-compress", "RLE", "-type", "Palette"}, "BMP3:k.bmp"},
  };
  for (const auto& c : cases) {
    const std::string bytes = convert_picture(dir, source, c.arguments, c.output);
    const platform::RgbBitmap whole = picture::LoadLogoPicture(bytes_of(bytes)).bitmap;
    const platform::RgbBitmap window = picture::LoadLogoPicture(bytes_of(bytes), kLogoWindow).bitmap;
    ASSERT_EQ(whole.width(), 261) << c.output;
    ASSERT_EQ(window.width(), kLogoWindow.width) << c.output;
    ASSERT_EQ(window.height(), kLogoWindow.height) << c.output;
    int wrong = 0;
    for (int y = 0; y < window.height(); ++y)
      for (int x = 0; x < window.width(); ++x) wrong += whole.pixel(x, y) == window.pixel(x, y) ? 0 : 1;
    EXPECT_EQ(wrong, 0) << c.output;
  }
}

}  // namespace
}  // namespace nimbra::test
