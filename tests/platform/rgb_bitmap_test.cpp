/*
 * Checks pixel copying, scaling, filling and bounds of an in-memory bitmap that stores three bytes
 * per pixel with no padding between rows.
 */
#include "platform/rgb_bitmap.h"

#include <gtest/gtest.h>

namespace nimbra::platform {
namespace {

TEST(RgbBitmap, DrawClipsAndStretchScales) {
  RgbBitmap picture(3, 2, kBlack);
  picture.set_pixel(2, 1, {10, 20, 30});
  RgbBitmap target(2, 4);
  // The 3 by 2 picture lands at the top left and its third column is cut off, coloured pixel
  // included.
  target.draw(picture);
  EXPECT_EQ(target.pixel(0, 0), kBlack);
  EXPECT_EQ(target.pixel(1, 1), kBlack);
  EXPECT_EQ(target.pixel(0, 2), kWhite);  // below the picture
  EXPECT_EQ(target.pixel(5, 5), kWhite);  // outside reads white

  RgbBitmap big(6, 4);
  big.stretch_draw(picture);
  // Doubling makes source pixel (2,1) cover x 4 to 5 and y 2 to 3; (3,2) still comes from black
  // (1,1).
  EXPECT_EQ(big.pixel(5, 3), (RgbColor{10, 20, 30}));
  EXPECT_EQ(big.pixel(4, 2), (RgbColor{10, 20, 30}));
  EXPECT_EQ(big.pixel(3, 2), kBlack);
  EXPECT_EQ(big.data().size(), 6u * 4u * 3u);
  EXPECT_EQ(big.data()[0], 0);

  EXPECT_THROW(RgbBitmap(-1, 2), std::invalid_argument);
  EXPECT_TRUE(RgbBitmap(0, 5).empty());
}

TEST(RgbBitmap, EveryPixelTakesTheFillColour) {
  // Greys fill byte by byte, other colours pixel by pixel.
  for (const RgbColor colour : {kWhite, kBlack, RgbColor{7, 7, 7}, RgbColor{10, 20, 30}, RgbColor{0, 0, 255}}) {
    RgbBitmap bitmap(5, 3, {1, 2, 3});
    // The old colour differs from each colour tried, so a pixel kept by the resize would show.
    bitmap.resize(7, 3, colour);
    ASSERT_EQ(bitmap.data().size(), 7u * 3u * 3u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(bitmap.pixel(x, y), colour) << x << "," << y;
    bitmap.set_pixel(2, 2, {9, 9, 9});
    bitmap.fill(colour);
    EXPECT_EQ(bitmap.pixel(2, 2), colour);
  }
}

}  // namespace
}  // namespace nimbra::platform
