#include "data/decimal_digits.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace nimbra::data {

DecimalDigits make_decimal_digits(bool negative, std::string digits, long point) {
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  point -= static_cast<long>(lead);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return {negative, {}, 0};
  return {negative, std::move(digits), point};
}

DecimalDigits decimal_digits_of(double value, int significant) {
  if (value == 0.0 || !std::isfinite(value)) return {std::signbit(value), {}, 0};
  // "-d.ddddde-xxx" fits easily: at most 17 digits are ever asked for.
  char buffer[64];
  const int precision = significant < 1 ? 0 : (significant > 17 ? 16 : significant - 1);
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  std::string digits;
  while (i < text.size() && text[i] != 'e') {
    if (text[i] != '.') digits.push_back(text[i]);
    ++i;
  }
  long exponent = 0;
  if (i < text.size()) {
    ++i;
    if (i < text.size() && text[i] == '+') ++i;
    std::from_chars(text.data() + i, text.data() + text.size(), exponent);
  }
  return make_decimal_digits(negative, std::move(digits), exponent + 1);
}

std::optional<std::string> round_half_even(const DecimalDigits& value, int decimals, std::size_t max_digits) {
  if (value.digits.empty()) return std::string("0");
  // Digits that stand before the rounding position.
  const long kept = value.point + decimals;
  if (kept > static_cast<long>(max_digits)) return std::nullopt;
  if (kept < 0) return std::string("0");
  const auto keep = static_cast<std::size_t>(kept);
  std::string result = value.digits.substr(0, std::min(keep, value.digits.size()));
  result.append(keep - result.size(), '0');
  bool round_up = false;
  if (keep < value.digits.size()) {
    const char first_dropped = value.digits[keep];
    // digits has no trailing zeros, so anything after the first dropped digit is non-zero.
    const bool more = keep + 1 < value.digits.size();
    if (first_dropped > '5' || (first_dropped == '5' && more)) {
      round_up = true;
    } else if (first_dropped == '5') {
      round_up = !result.empty() && (result.back() - '0') % 2 == 1;
    }
  }
  if (round_up) {
    std::size_t i = result.size();
    while (i > 0 && result[i - 1] == '9') result[--i] = '0';
    if (i == 0) {
      std::string carried(1, '1');
      carried += result;
      result = std::move(carried);
    } else {
      ++result[i - 1];
    }
  }
  if (result.empty()) return std::string(1, '0');
  std::size_t lead = 0;
  while (lead + 1 < result.size() && result[lead] == '0') ++lead;
  result.erase(0, lead);
  if (result.size() > max_digits) return std::nullopt;
  return result;
}

}  // namespace nimbra::data
