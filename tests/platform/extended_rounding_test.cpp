// The rounding helpers against the conversions and libm calls they stand
// for: the same integer for every value, at halves, next to whole numbers,
// at the ends of their fast ranges and for random values.
#include "platform/extended_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace nimbra::platform {
namespace {

std::vector<long double> extended_cases() {
  std::vector<long double> values = {0.0L, -0.0L, std::numeric_limits<long double>::denorm_min(),
                                     -std::numeric_limits<long double>::min()};
  auto with_neighbours = [&](long double v) {
    values.push_back(v);
    values.push_back(std::nextafter(v, std::numeric_limits<long double>::infinity()));
    values.push_back(std::nextafter(v, -std::numeric_limits<long double>::infinity()));
  };
  for (int n = -3000; n <= 3000; ++n) {
    with_neighbours(n);
    with_neighbours(n + 0.5L);
    // Pixels times the point factor, as positions are formed (a hair under
    // a whole point for multiples of 4 pixels).
    with_neighbours(n * (0.75L - std::ldexp(1.0L, -64)));
  }
  for (int e = 30; e <= 62; ++e) {
    with_neighbours(std::ldexp(1.0L, e));
    with_neighbours(-std::ldexp(1.0L, e));
    with_neighbours(std::ldexp(1.0L, e) + 0.5L);
  }
  std::mt19937_64 random(20270102);
  std::uniform_real_distribution<long double> coordinate(-5000.0L, 5000.0L);
  std::uniform_int_distribution<int> exponent(-40, 61);
  for (int i = 0; i < 40000; ++i) {
    values.push_back(coordinate(random));
    values.push_back(std::ldexp(coordinate(random) / 5000.0L, exponent(random)));
  }
  return values;
}

TEST(ExtendedRounding, TruncationAndHalfEvenMatchTheConversionAndLlrint) {
  int failures = 0;
  for (const long double v : extended_cases()) {
    const long long truncated = static_cast<long long>(v);
    const long long nearest = std::llrint(v);
    if ((truncate_extended(v) != truncated || round_half_even_extended(v) != nearest) && ++failures <= 20) {
      ADD_FAILURE() << std::hexfloat << v << ": " << truncate_extended(v) << " / " << truncated << ", "
                    << round_half_even_extended(v) << " / " << nearest;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedRounding, HalfAwayMatchesLround) {
  std::vector<double> values = {0.0, -0.0, 0.49999999999999994, -0.49999999999999994, 2147483647.5, -2147483647.5,
                                2147483648.0, std::numeric_limits<double>::denorm_min()};
  for (int n = -3000; n <= 3000; ++n) {
    for (const double v : {n + 0.5, n * 96 / 72.0, (n + 0.5) * 96 / 72.0, n * 96 * 64.0 / 72.0}) {
      values.push_back(v);
      values.push_back(std::nextafter(v, 1e300));
      values.push_back(std::nextafter(v, -1e300));
    }
  }
  std::mt19937_64 random(20270103);
  std::uniform_real_distribution<double> size(-3000.0, 3000.0);
  for (int i = 0; i < 40000; ++i) values.push_back(size(random));
  int failures = 0;
  for (const double v : values) {
    if (round_half_away(v) != std::lround(v) && ++failures <= 20)
      ADD_FAILURE() << std::hexfloat << v << ": " << round_half_away(v) << " / " << std::lround(v);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace nimbra::platform
