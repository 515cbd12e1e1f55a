// Extended values to whole numbers without libm and without touching the x87
// control word: a long double's own conversion to an integer switches the
// unit to truncation and back (a pipeline stall), and llrintl is a library
// call. Below 2^52 in magnitude the nearest double is within one of the
// value, SSE truncates it, and one exact comparison in extended precision
// corrects it; larger values take the conversions themselves.
#pragma once

#include <cmath>

namespace nimbra::platform {

// The integer part (toward zero) of a finite v with |v| < 2^63.
inline long long truncate_extended(long double v) noexcept {
  constexpr long double kDoubleExact = 4503599627370496.0L;  // 2^52
  if (!(v > -kDoubleExact && v < kDoubleExact)) return static_cast<long long>(v);
  // The double nearest v (in any rounding direction) lies between the
  // integer part and one past it away from zero.
  long long t = static_cast<long long>(static_cast<double>(v));
  if (v >= 0) {
    if (static_cast<long double>(t) > v) --t;
  } else if (static_cast<long double>(t) < v) {
    ++t;
  }
  return t;
}

// v rounded to the nearest integer, halves to even (llrintl under the
// default rounding mode), for a finite v with |v| < 2^63.
inline long long round_half_even_extended(long double v) noexcept {
  constexpr long double kDoubleExact = 4503599627370496.0L;  // 2^52
  if (!(v > -kDoubleExact && v < kDoubleExact)) return std::llrint(v);
  const long long t = truncate_extended(v);
  const long double fraction = v - static_cast<long double>(t);  // exact, |fraction| < 1
  const bool odd = (t & 1) != 0;
  if (fraction > 0.5L || (fraction == 0.5L && odd)) return t + 1;
  if (fraction < -0.5L || (fraction == -0.5L && odd)) return t - 1;
  return t;
}

// x rounded to the nearest integer, halves away from zero: lround's answer
// (also, from lround itself, from 2^31 on and for NaN and the infinities).
inline long round_half_away(double x) noexcept {
  constexpr double kLong = 2147483648.0;  // 2^31: the part fits a long everywhere
  if (!(x > -kLong && x < kLong)) return std::lround(x);
  const auto t = static_cast<long>(x);  // truncates
  const double fraction = x - static_cast<double>(t);  // exact, |fraction| < 1
  if (fraction >= 0.5) return t + 1;
  if (fraction <= -0.5) return t - 1;
  return t;
}

}  // namespace nimbra::platform
