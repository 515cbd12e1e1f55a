// Fixtures for the picture decoders: small source pictures whose pixels the
// tests know, turned into every format by ImageMagick (and LibreOffice for
// metafiles) at run time, and comparisons of decoded bitmaps against them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rgb_bitmap.h"
#include "support/temp_dir.h"

namespace nimbra::test {

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// A picture as the tests know it: straight RGBA pixels, rows top first.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  // The pixels over white, as every decoder must deliver them.
  platform::RgbColor over_white(int x, int y) const;
  // Netpbm file: PPM (P6) when opaque, PAM with alpha otherwise.
  std::string netpbm() const;
};

// 13 x 7 (odd width: row padding), `colours` distinct opaque colours (at most
// 24) in an irregular pattern.
SourcePicture pattern_picture(int colours, int width = 13, int height = 7);
// Solid 8 x 8 blocks of four colours (or grey levels), 32 x 16: for lossy
// formats.
SourcePicture block_picture(bool grey = false);

// ImageMagick's convert (the real one, not a stand-in), if installed.
std::optional<std::string> imagemagick();
// Writes `source` to `dir`, runs convert with `arguments` between the input
// and `output` (e.g. "BMP3:out.bmp" relative to `dir`), returns the bytes.
std::string convert_picture(const TempDir& dir, const SourcePicture& source, const std::vector<std::string>& arguments,
                            const std::string& output);

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Compares every pixel; reports the first few mismatches (picture_compare.cpp,
// for the tests that link the core).
::testing::AssertionResult same_pixels(const platform::RgbBitmap& actual, const SourcePicture& expected,
                                       int tolerance = 0);

}  // namespace nimbra::test
