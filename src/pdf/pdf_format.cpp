/*
 * Turns numbers and colours into decimal text for PDF syntax, independent of the locale. The
 * append functions write to the end of the caller's string, and their format counterparts return a
 * string of their own. Fixed decimals go through integer arithmetic first and fall back to
 * std::to_chars for values outside its range, so both ways have to round alike. Colour components
 * come from a table that is filled once through the same path. Input that isn't finite still
 * yields a number, as PDF has no notation for infinity or NaN.
 */
#include "pdf/pdf_format.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>

#include "platform/extended_rounding.h"

namespace nimbra::pdf {

long long truncate_toward_zero(long double v) noexcept {
  if (std::isnan(v)) return 0;
  // Just below 2^63 (about 9.223e18), so the conversion can't overflow. Larger values and
  // infinities end at the limits of long long.
  constexpr long double limit = 9.2e18L;
  if (v >= limit) return std::numeric_limits<long long>::max();
  if (v <= -limit) return std::numeric_limits<long long>::min();
  return platform::truncate_extended(v);
}

std::string format_int(long long v) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string format_d(long double v) { return format_int(truncate_toward_zero(v)); }

std::string format_digits(long long v, int digits) {
  // The sign doesn't count as a digit: -5 with two digits gives "-05". Longer numbers are not cut.
  std::string s = format_int(v < 0 ? -v : v);
  if (s.size() < static_cast<std::size_t>(digits)) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  if (v < 0) s.insert(0, 1, '-');
  return s;
}

std::string format_fixed_reference(long double v, int precision, int width) {
  char buffer[96];
  std::string s;
  if (!std::isfinite(v)) {
    s = "0";
  } else {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    // A text longer than the buffer makes std::to_chars fail, and "0" is returned.
    s = result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
  }
  if (s.size() < static_cast<std::size_t>(width)) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

namespace {

constexpr int kMaxFastPrecision = 4;
constexpr std::uint64_t kPowersOfTen[kMaxFastPrecision + 1] = {1, 10, 100, 1000, 10000};

// The digits of v with `precision` decimals, rounded from its exact binary
// value (ties to even), into out; false when v is outside what the integer
// arithmetic covers (|v| >= 2^50, more decimals, or not finite).
bool fixed_digits(long double v, int precision, char* out, std::size_t& size) noexcept {
  if (precision < 0 || precision > kMaxFastPrecision || !std::isfinite(v)) return false;
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(v), &exponent);  // [0.5, 1) * 2^exponent
  if (exponent > 50) return false;  // 2^50 * 10^4 stays below 2^64
  std::uint64_t rounded = 0;
  if (fraction != 0) {
    // |v| = mantissa * 2^-shift exactly: a 64-bit significand.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    // The exponent is at most 50 here, so shift is at least 14 and bit(shift - 1) exists.
    const int shift = 64 - exponent;
    if (shift >= 128) {
      rounded = 0;  // far below half a unit of the last decimal
    } else {
      // mantissa * 10^precision as two 64-bit halves (each partial product < 2^46).
      const std::uint64_t power = kPowersOfTen[precision];
      const std::uint64_t low_product = (mantissa & 0xFFFFFFFFu) * power;
      const std::uint64_t high_product = (mantissa >> 32) * power;
      const std::uint64_t low = low_product + (high_product << 32);
      // An unsigned sum smaller than one of its addends has wrapped, which is the carry into the
      // upper half.
      const std::uint64_t high = (high_product >> 32) + (low < low_product ? 1 : 0);
      const auto bit = [&](int k) { return ((k < 64 ? low >> k : high >> (k - 64)) & 1) != 0; };
      const auto any_below = [&](int k) {  // any of bits 0 .. k-1
        if (k <= 0) return false;
        if (k < 64) return (low & ((std::uint64_t{1} << k) - 1)) != 0;
        if (low != 0) return true;
        return k > 64 && (high & ((std::uint64_t{1} << (k - 64)) - 1)) != 0;
      };
      // The two cases avoid a shift by 64 or more bits, which is undefined. Example: 0.125 with
      // two decimals has mantissa 2^63 and shift 66; times 100 and shifted this leaves 12 with
      // exactly a half over, and as 12 is even the result is "0.12".
      rounded = shift < 64 ? (low >> shift) | (high << (64 - shift)) : high >> (shift - 64);
      // Ties to even: up past the half, or on it with an odd result.
      if (bit(shift - 1) && (any_below(shift - 1) || (rounded & 1) != 0)) ++rounded;
    }
  }
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  int written = 0;
  // Digits come out last first. The loop runs until there is one digit before the point: 5 with
  // two decimals gives "0.05". With no decimals, written never equals precision and no point is
  // set.
  do {
    *--p = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
    ++written;
    if (written == precision) *--p = '.';
  } while (rounded != 0 || written <= precision);
  // The sign is that of the input, not of the rounded digits: -0.001 with two decimals gives
  // "-0.00".
  if (std::signbit(v)) *--p = '-';
  size = static_cast<std::size_t>(end - p);
  std::memcpy(out, p, size);
  return true;
}

}  // namespace

void append_fixed(std::string& out, long double v, int precision, int width) {
  // Longest case is 20 digits, a point and a sign.
  char digits[32];
  std::size_t size = 0;
  if (!fixed_digits(v, precision, digits, size)) {
    out += format_fixed_reference(v, precision, width);
    return;
  }
  if (size < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - size, ' ');
  out.append(digits, size);
}

std::string format_fixed(long double v, int precision, int width) {
  std::string s;
  append_fixed(s, v, precision, width);
  return s;
}

void append_int(std::string& out, long long v) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, result.ptr);
}

void append_d(std::string& out, long double v) { append_int(out, truncate_toward_zero(v)); }

std::string format_shortest(double v) {
  char buffer[400];  // any finite double in fixed notation
  if (!std::isfinite(v)) return "0";
  // Shortest digits that read back as the same double, without an exponent, which PDF numbers
  // don't allow: 12.0 gives "12" and 10.5 gives "10.5".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
}

namespace {

// "%4.2f" of c / 255 for every component value c, built once (at most
// "1.00": the width of 4 never pads).
struct ComponentTexts {
  std::array<std::array<char, 4>, 256> text{};
  ComponentTexts() {
    for (unsigned c = 0; c < 256; ++c) {
      std::string s;
      append_fixed(s, c / 255.0L, 2);
      // Each text is exactly four characters, from "0.00" to "1.00", so no terminator is stored.
      std::memcpy(text[c].data(), s.data(), 4);
    }
  }
};

void append_component(std::string& out, unsigned c) {
  static const ComponentTexts texts;
  // Larger values would index past the table and are computed: 300 gives "1.18".
  if (c > 255) {
    append_fixed(out, c / 255.0L, 2);
    return;
  }
  out.append(texts.text[c].data(), 4);
}

}  // namespace

void append_color(std::string& out, unsigned red, unsigned green, unsigned blue) {
  append_component(out, red);
  out += ' ';
  append_component(out, green);
  out += ' ';
  append_component(out, blue);
}

std::string format_color(unsigned red, unsigned green, unsigned blue) {
  std::string s;
  append_color(s, red, green, blue);
  return s;
}

// Strips spaces only; tabs and line breaks stay. A string of nothing but spaces becomes empty.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace nimbra::pdf
