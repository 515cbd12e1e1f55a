// The integer formatter of fixed-point numbers against the std::to_chars
// reference it replaces: the same digits for every value the writer forms.
#include "pdf/pdf_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace nimbra::pdf {
namespace {

// Each value is formatted in 28 ways, seven precisions by four minimum widths, and the two strings
// must be equal, padding and sign included.
void expect_same_as_reference(const std::vector<long double>& values) {
  int failures = 0;
  for (const long double v : values) {
    for (int precision = 0; precision <= 6; ++precision) {
      for (const int width : {0, 2, 4, 6}) {
        const std::string fast = format_fixed(v, precision, width);
        const std::string reference = format_fixed_reference(v, precision, width);
        // The counter goes up at each mismatch, but only the first 20 are printed, so that a
        // broken formatter does not flood the log; the check after the loops still fails with the
        // full count.
        if (fast != reference && ++failures <= 20) {
          // Hexadecimal output shows the exact binary value, which a rounded decimal would hide.
          ADD_FAILURE() << "value " << std::hexfloat << v << " precision " << precision << " width " << width
                        << ": \"" << fast << "\" != \"" << reference << "\"";
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(FixedFormat, HalvesAndTheirNeighboursRoundAsTheReference) {
  // Exact binary ties at every precision, and one unit in the last place on
  // either side of them.
  std::vector<long double> values;
  for (int n = -4000; n <= 4000; ++n) {
    // The first four units are exact in binary, so their multiples can be true ties. The last
    // three are not: there the digit depends on which side of the half the stored value lies.
    for (const long double unit : {0.5L, 0.25L, 0.125L, 0.0625L, 0.05L, 0.005L, 0.0005L}) {
      const long double v = n * unit;
      values.push_back(v);
      values.push_back(std::nextafter(v, std::numeric_limits<long double>::infinity()));
      values.push_back(std::nextafter(v, -std::numeric_limits<long double>::infinity()));
    }
  }
  expect_same_as_reference(values);
}

TEST(FixedFormat, WriterProductsMatchTheReference) {
  // Coordinates as the writer forms them: pixel counts times the extended
  // point factor, sizes halved, colours over 255, page heights minus offsets.
  constexpr long double points_per_millimetre = 360.0L / 127.0L;
  // About 0.75 points a pixel. Each operation rounds, so a shortened expression could differ in
  // the last place and test other values than intended.
  const long double factor = (1.0L / (96.0L / 25.4L * 10.0L) * 10.0L) * points_per_millimetre;
  std::vector<long double> values;
  for (int pixels = -2000; pixels <= 12000; ++pixels) {
    const long double x = pixels * factor;
    values.push_back(x);
    values.push_back(x / 2);
    values.push_back(841.8897637795275L - x);
    values.push_back(x * 0.55229L);
    values.push_back(pixels * 0.1L * points_per_millimetre);
  }
  for (unsigned c = 0; c <= 255; ++c) values.push_back(c / 255.0L);
  expect_same_as_reference(values);
}

TEST(FixedFormat, ExtremesAndRandomValuesMatchTheReference) {
  // Negative values that round to zero test the sign, 9.995 and 999999.5 may carry into a new
  // leading digit, and 2^63 is the first power of two beyond a signed 64-bit integer. Infinities
  // and NaN must match the reference too.
  std::vector<long double> values = {0.0L,
                                     -0.0L,
                                     1e-300L,
                                     -1e-300L,
                                     std::numeric_limits<long double>::denorm_min(),
                                     -std::numeric_limits<long double>::min(),
                                     0.004999999999999999L,
                                     -0.49999999999999999L,
                                     9.995L,
                                     -9.995L,
                                     999999.5L,
                                     std::ldexp(1.0L, 50) - 0.5L,
                                     std::ldexp(1.0L, 50),
                                     std::ldexp(1.0L, 52) + 0.5L,
                                     std::ldexp(1.0L, 63),
                                     1e30L,
                                     -1e30L,
                                     std::numeric_limits<long double>::max(),
                                     std::numeric_limits<long double>::infinity(),
                                     -std::numeric_limits<long double>::infinity(),
                                     std::numeric_limits<long double>::quiet_NaN()};
  // The fixed seed repeats the same values on each run, so that a failure can be reproduced.
  std::mt19937_64 random(20260515);
  std::uniform_real_distribution<long double> coordinate(-2000.0L, 2000.0L);
  std::uniform_int_distribution<int> exponent(-80, 70);
  for (int i = 0; i < 40000; ++i) {
    values.push_back(coordinate(random));
    // Scaling by 2^-80 to 2^70 reaches magnitudes from almost nothing to about 2.4e24, far outside
    // the range of coordinates.
    values.push_back(std::ldexp(coordinate(random), exponent(random)));
  }
  expect_same_as_reference(values);
}

TEST(FixedFormat, AppendingFormsWriteWhatTheStringFormsReturn) {
  // The line starts with text, so a form that overwrote instead of appending would show.
  std::string line = "x ";
  append_fixed(line, 12.345L, 2, 8);
  line += ' ';
  // The expected -7 shows truncation towards zero; rounding would give -8.
  append_d(line, -7.9L);
  line += ' ';
  append_int(line, -42);
  line += ' ';
  append_color(line, 255, 128, 0);
  EXPECT_EQ(line, "x " + format_fixed(12.345L, 2, 8) + " -7 -42 " + format_color(255, 128, 0));
  // A literal, so that both colour forms cannot be wrong together: 128 / 255 = 0.50196, printed as
  // 0.50.
  EXPECT_EQ(format_color(255, 128, 0), "1.00 0.50 0.00");
}

}  // namespace
}  // namespace nimbra::pdf
