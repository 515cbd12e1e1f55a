#include "device/report_device.h"

#include <gtest/gtest.h>

namespace nimbra::device {
namespace {

// Report coordinates whose device value is exactly half a pixel go to the
// even neighbour, below zero too. At 96 pixels per inch 127/32 tenths is 1.5
// pixels, 381/32 is 4.5, and so on; the wastes come off first.
TEST(ReportDevice, HalfPixelsRoundToEven) {
  const ReportDevice screen;
  const ReportDevice wasted(ReportDevice::kScreenPixelsPerInch, 10.0L, 20.0L);
  const ReportDevice halves(0.5L, 0.5L, 0.0L, 0.0L);
  struct Case {
    const ReportDevice& device;
    long double x, y;  // x and y give the same pixels
    int pixels;
  };
  const Case cases[] = {
      {screen, 3.96875L, 3.96875L, 2},      {screen, 11.90625L, 11.90625L, 4},
      {screen, 27.78125L, 27.78125L, 10},   {screen, 51.59375L, 51.59375L, 20},
      {screen, -3.96875L, -3.96875L, -2},   {screen, -11.90625L, -11.90625L, -4},
      {wasted, 21.90625L, 31.90625L, 4},    {wasted, 13.96875L, 23.96875L, 2},
      {halves, 1.0L, 1.0L, 0},              {halves, 3.0L, 3.0L, 2},
      {halves, 5.0L, 5.0L, 2},              {halves, -1.0L, -1.0L, 0},
      {halves, -5.0L, -5.0L, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.device.XPos(c.x), c.pixels) << static_cast<double>(c.x);
    EXPECT_EQ(c.device.YPos(c.y), c.pixels) << static_cast<double>(c.y);
  }
}

}  // namespace
}  // namespace nimbra::device
