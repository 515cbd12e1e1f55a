// Transparency in every format that has it: a transparent pixel decodes to
// white whatever its colour (never black), and a semi-transparent one is its
// colour blended over white by its alpha.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture_fixtures.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

namespace nimbra::test {
namespace {

// 6 x 4: opaque colours, transparent black and red, and (unless `binary`)
// red, blue and grey at alpha 128, 64 and 200.
SourcePicture transparent_picture(bool binary, bool grey = false) {
  SourcePicture p{6, 4, {}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      Rgba c = (x + y) % 2 ? Rgba{20, 120, 220, 255} : Rgba{230, 200, 10, 255};
      if (x == 1 && y == 1) c = {0, 0, 0, 0};
      // Grey tRNS names one transparent level: both transparent pixels share it.
      if (x == 4 && y == 2) c = grey ? Rgba{0, 0, 0, 0} : Rgba{255, 0, 0, 0};
      if (!binary && x == 2 && y == 2) c = {255, 0, 0, 128};
      if (!binary && x == 3 && y == 0) c = {0, 0, 255, 64};
      if (!binary && x == 5 && y == 3) c = {90, 90, 90, 200};
      if (grey) {
        const auto level = static_cast<std::uint8_t>((c.red + c.green + c.blue) / 3);
        c.red = c.green = c.blue = level;
      }
      p.pixels.push_back(c);
    }
  }
  return p;
}

struct TransparencyCase {
  const char* name;
  bool binary;  // the format keeps only fully transparent or opaque pixels
  std::vector<std::string> arguments;
  std::string output;
  std::string must_contain;  // proof that the file carries the transparency as claimed
  int tolerance = 0;
  bool grey = false;
};

void PrintTo(const TransparencyCase& c, std::ostream* out) { *out << c.name; }

class Transparency : public ::testing::TestWithParam<TransparencyCase> {};

TEST_P(Transparency, CompositesOverWhite) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  const TransparencyCase& c = GetParam();
  TempDir dir;
  const SourcePicture source = transparent_picture(c.binary, c.grey);
  const std::string file = convert_picture(dir, source, c.arguments, c.output);
  if (!c.must_contain.empty()) {
    ASSERT_NE(file.find(c.must_contain), std::string::npos) << c.must_contain;
  }

  const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(file));
  EXPECT_TRUE(same_pixels(logo.bitmap, source, c.tolerance));
  EXPECT_EQ(logo.bitmap.pixel(1, 1), platform::kWhite);
  EXPECT_EQ(logo.bitmap.pixel(4, 2), platform::kWhite);
}

const TransparencyCase kTransparency[] = {
    {"png_rgba", false, {}, "PNG32:a.png", "IHDR", 1},
    {"png_palette_trns", true, {}, "PNG8:p.png", "tRNS"},
    {"png_grey_trns", true, {"-define", "png:color-type=0", "-define", "png:bit-depth=8"}, "PNG:g.png", "tRNS", 0, true},
    {"png_16bit_rgba", false, {}, "PNG64:d.png", "IHDR", 1},
    {"gif", true, {}, "GIF:g.gif", "GIF89a"},
    {"icon_32bit_alpha", false, {}, "ICO:i.ico", "", 1},
    {"icon_4bit_and_mask", true, {"-type", "palettealpha"}, "ICO:i.ico", ""},
    {"bmp_32bit_alpha", false, {}, "BMP:b.bmp", "", 1},
    {"bmp_16bit_argb1555", true, {"-define", "bmp:subtype=ARGB1555"}, "BMP:b.bmp", "", 8},
    {"tiff_alpha", false, {}, "TIFF:t.tif", "", 2},
    {"webp_alpha", false, {"-define", "webp:lossless=true"}, "WEBP:w.webp", "VP8L", 1},
};

INSTANTIATE_TEST_SUITE_P(Formats, Transparency, ::testing::ValuesIn(kTransparency),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Transparency, SemiTransparentPixelBlendsByItsAlpha) {
  // (255, 0, 0) at alpha 128 over white: red stays, green and blue become 127.
  EXPECT_EQ(picture::blend_over_white({255, 0, 0}, 128), (platform::RgbColor{255, 127, 127}));
  EXPECT_EQ(picture::blend_over_white({0, 0, 0}, 0), platform::kWhite);
  EXPECT_EQ(picture::blend_over_white({12, 34, 56}, 255), (platform::RgbColor{12, 34, 56}));
}

}  // namespace
}  // namespace nimbra::test
