// Metafiles that LibreOffice writes from SVG drawings: the shapes and the
// embedded picture must come out at their sizes and relative places, at 96
// pixels per inch. (LibreOffice trims the drawing's margin, so absolute
// positions are its choice; sizes and distances are the SVG's.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "codec/base64.h"
#include "picture/picture_fixtures.h"
#include "picture/byte_reader.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"
#include "support/openssl_tool.h"

namespace nimbra::test {
namespace {

using platform::RgbColor;

// Each shape has its own pure colour and none overlap, so a test can find a shape by exact colour
// alone. Moving or resizing one also changes the sizes and distances expected further down.
constexpr const char* kShapes = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120px" height="80px" viewBox="0 0 120 80">
<rect x="10" y="10" width="40" height="30" fill="#ff0000"/>
<ellipse cx="85" cy="40" rx="25" ry="20" fill="#0000ff"/>
<polygon points="10,70 50,70 30,50" fill="#00ff00"/>
</svg>
)";

// The PNG travels inside the SVG as a data URI, so the converter needs no second file. The 52 x 28
// box is four times the 13 x 7 source on both axes, and preserveAspectRatio="none" makes the
// picture fill it exactly.
std::string image_svg(const std::string& png) {
  const std::string base64 = codec::EncodeBase64Text(png);
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="80px" height="60px" viewBox="0 0 80 60">
<image x="20" y="20" width="52" height="28" preserveAspectRatio="none" xlink:href="data:image/png;base64,)" +
         base64 + R"("/>
</svg>
)";
}

std::optional<std::string> libreoffice() {
  for (const char* name : {"libreoffice", "soffice"})
    if (have_tool(name)) return std::string(name);
  return std::nullopt;
}

// Starts inside out, so the first matching pixel sets all four edges. If nothing matches, width()
// and height() stay hugely negative and the size checks fail.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Exact matching leaves out any edge pixel of a blended colour, one reason the size checks allow a
// pixel or two.
template <class Match>
Box box_of(const platform::RgbBitmap& b, Match match) {
  Box box;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (match(b.pixel(x, y))) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// One LibreOffice run per format for the whole suite: it takes seconds.
class Metafile : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    const auto office = libreoffice();
    // Leaving dir_ null is the signal on which SetUp skips every test.
    if (!office || !imagemagick()) return;
    dir_ = std::make_unique<TempDir>();
    dir_->write("shapes.svg", kShapes);
    source_ = pattern_picture(8);
    dir_->write("image.svg", image_svg(convert_picture(*dir_, source_, {}, "PNG24:image.png")));
    for (const char* format : {"emf", "wmf"}) {
      // Both drawings go through one run and land beside their sources as shapes.emf, image.emf
      // and so on, the names file() reads. HOME points into the temporary directory, so the user's
      // own profile is neither used nor changed.
      const CommandResult r = run_command({*office, "--headless", "--convert-to", format, "--outdir", dir_->path().string(),
                                           dir_->file("shapes.svg"), dir_->file("image.svg")},
                                          "", {"HOME=" + dir_->file("profile")});
      if (r.exit_status != 0) ADD_FAILURE() << "libreoffice failed: " << r.err;
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "LibreOffice or ImageMagick not installed";
  }
  static std::string file(const std::string& name) { return read_file(dir_->file(name)); }

  // Static because GoogleTest builds a new fixture object for each test, while the converted files
  // and the source pixels must outlive them all.
  static inline std::unique_ptr<TempDir> dir_;
  static inline SourcePicture source_;
};

TEST_P(Metafile, NaturalSizeAt96Dpi) {
  const std::string shapes = file("shapes." + GetParam());
  const auto b = bytes_of(shapes);
  const platform::RgbBitmap picture = picture::decode_metafile(b);
  double width = 0, height = 0;
  if (GetParam() == "emf") {  // the frame, in 0.01 mm
    // An inch is 2540 hundredths of a millimetre: a frame 3175 wide gives 3175 * 96 / 2540 = 120
    // pixels.
    width = (picture::sle32(b, 32) - picture::sle32(b, 24)) * 96 / 2540.0;
    height = (picture::sle32(b, 36) - picture::sle32(b, 28)) * 96 / 2540.0;
  } else {  // the placeable header's box, in units per inch
    // With 1440 units per inch, a box 1800 wide gives 1800 * 96 / 1440 = 120 pixels. The corners
    // are read as signed because they may be negative.
    width = (picture::sle16(b, 10) - picture::sle16(b, 6)) * 96.0 / picture::le16(b, 14);
    height = (picture::sle16(b, 12) - picture::sle16(b, 8)) * 96.0 / picture::le16(b, 14);
  }
  EXPECT_EQ(picture.width(), std::lround(width));
  EXPECT_EQ(picture.height(), std::lround(height));
  // The 120 x 80 px drawing, less the margin LibreOffice trims.
  EXPECT_NEAR(picture.width(), 120, 10);
  EXPECT_NEAR(picture.height(), 80, 10);
}

TEST_P(Metafile, ShapesAtTheirSizesAndPlaces) {
  const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(file("shapes." + GetParam())));
  EXPECT_FALSE(logo.system_decoder);
  const platform::RgbBitmap& b = logo.bitmap;
  const Box red = box_of(b, [](RgbColor c) { return c == RgbColor{255, 0, 0}; });
  const Box blue = box_of(b, [](RgbColor c) { return c == RgbColor{0, 0, 255}; });
  const Box green = box_of(b, [](RgbColor c) { return c == RgbColor{0, 255, 0}; });
  EXPECT_NEAR(red.width(), 40, 1);
  EXPECT_NEAR(red.height(), 30, 1);
  EXPECT_NEAR(blue.width(), 50, 2);
  EXPECT_NEAR(blue.height(), 40, 2);
  EXPECT_NEAR(green.width(), 40, 2);
  EXPECT_NEAR(green.height(), 20, 2);
  // From the SVG: the ellipse's box starts at 85 - 25 = 60 and 40 - 20 = 20, the rectangle at 10
  // and 10, hence 50 and 10. The triangle starts at 10 and 50, hence 0 and 40.
  EXPECT_NEAR(blue.left - red.left, 50, 2);
  EXPECT_NEAR(blue.top - red.top, 10, 2);
  EXPECT_NEAR(green.left - red.left, 0, 2);
  EXPECT_NEAR(green.top - red.top, 40, 2);
  // A filled rectangle, an ellipse (corners of its box empty, its middle
  // full) and a triangle with its apex at the top middle.
  EXPECT_EQ(b.pixel(red.left + 20, red.top + 15), (RgbColor{255, 0, 0}));
  EXPECT_EQ(b.pixel(blue.left + 25, blue.top + 20), (RgbColor{0, 0, 255}));
  EXPECT_EQ(b.pixel(blue.left + 2, blue.top + 2), platform::kWhite);
  EXPECT_EQ(b.pixel(blue.right - 2, blue.bottom - 2), platform::kWhite);
  EXPECT_EQ(b.pixel(green.left + 20, green.bottom - 1), (RgbColor{0, 255, 0}));
  // Two pixels below the apex the triangle reaches only about two pixels either side of its
  // middle, so left + 2 is white and left + 20 is green.
  EXPECT_EQ(b.pixel(green.left + 2, green.top + 2), platform::kWhite);
  EXPECT_EQ(b.pixel(green.left + 20, green.top + 2), (RgbColor{0, 255, 0}));
}

TEST_P(Metafile, BitmapRecordDrawsThePictureStretched) {
  const platform::RgbBitmap b = picture::decode_metafile(bytes_of(file("image." + GetParam())));
  const Box image = box_of(b, [](RgbColor c) { return c != platform::kWhite; });
  // Fatal on failure, since the sampling below counts from this box's corner.
  ASSERT_NEAR(image.width(), 52, 1);
  ASSERT_NEAR(image.height(), 28, 1);
  // 13 x 7 pixels drawn 4 times as large: the middle of each 4 x 4 cell.
  int wrong = 0;
  for (int y = 0; y < source_.height; ++y)
    for (int x = 0; x < source_.width; ++x)
      if (b.pixel(image.left + x * 4 + 2, image.top + y * 4 + 2) != source_.over_white(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// The parameter serves as file extension and as test name suffix, so it must stay alphanumeric.
INSTANTIATE_TEST_SUITE_P(LibreOffice, Metafile, ::testing::Values("emf", "wmf"),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace nimbra::test
