/*
 * Checks a decoded bitmap against a source picture composited over white, so pictures with alpha
 * are judged by the colours they show on a white page.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "picture/picture_fixtures.h"

namespace nimbra::test {

::testing::AssertionResult same_pixels(const platform::RgbBitmap& actual, const SourcePicture& expected, int tolerance) {
  // Sizes must agree first, because the loops below index the bitmap by the expected width and
  // height.
  if (actual.width() != expected.width || actual.height() != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width() << " x " << actual.height() << ", expected "
                                         << expected.width << " x " << expected.height;
  std::ostringstream mismatches;
  int count = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const platform::RgbColor a = actual.pixel(x, y);
      const platform::RgbColor e = expected.over_white(x, y);
      // The tolerance is inclusive and applies to each channel alone: with 2, a red of 202 against
      // 200 passes and 203 fails.
      if (std::abs(a.red - e.red) > tolerance || std::abs(a.green - e.green) > tolerance ||
          std::abs(a.blue - e.blue) > tolerance) {
        // Only the first five mismatches are spelled out, while the count goes on to the total.
        if (count < 5)
          mismatches << " (" << x << ", " << y << "): " << int{a.red} << ',' << int{a.green} << ',' << int{a.blue}
                     << " expected " << int{e.red} << ',' << int{e.green} << ',' << int{e.blue} << ';';
        ++count;
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " pixels differ:" << mismatches.str();
}

}  // namespace nimbra::test
