#include "pdf/pdf_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace nimbra::pdf {

long long truncate_toward_zero(long double v) noexcept {
  if (std::isnan(v)) return 0;
  constexpr long double limit = 9.2e18L;
  if (v >= limit) return std::numeric_limits<long long>::max();
  if (v <= -limit) return std::numeric_limits<long long>::min();
  return static_cast<long long>(v);  // conversion truncates
}

std::string format_int(long long v) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string format_d(long double v) { return format_int(truncate_toward_zero(v)); }

std::string format_digits(long long v, int digits) {
  std::string s = format_int(v < 0 ? -v : v);
  if (s.size() < static_cast<std::size_t>(digits)) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  if (v < 0) s.insert(0, 1, '-');
  return s;
}

std::string format_fixed(long double v, int precision, int width) {
  char buffer[96];
  std::string s;
  if (!std::isfinite(v)) {
    s = "0";
  } else {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    s = result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
  }
  if (s.size() < static_cast<std::size_t>(width)) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string format_shortest(double v) {
  char buffer[400];  // any finite double in fixed notation
  if (!std::isfinite(v)) return "0";
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0");
}

std::string format_color(unsigned red, unsigned green, unsigned blue) {
  return trim(format_fixed(red / 255.0L, 2, 4) + " " + format_fixed(green / 255.0L, 2, 4) + " " +
              format_fixed(blue / 255.0L, 2, 4));
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace nimbra::pdf
