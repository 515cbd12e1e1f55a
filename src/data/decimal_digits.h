// A decimal number as a digit string: the exact intermediate form for the
// money and general formats and for reading amounts from text.
#pragma once

#include <optional>
#include <string>

namespace nimbra::data {

// value = (negative ? -1 : 1) * 0.DIGITS * 10^point. `digits` has no leading
// zeros; an empty string is zero.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  long point = 0;
};

// Normalises leading and trailing zeros away.
DecimalDigits make_decimal_digits(bool negative, std::string digits, long point);

// The first `significant` digits of a double, correctly rounded.
DecimalDigits decimal_digits_of(double value, int significant);

// The magnitude times 10^decimals, rounded half to even to an integer, as
// digits ("0" for zero). Nothing when the result would exceed `max_digits`.
std::optional<std::string> round_half_even(const DecimalDigits& value, int decimals, std::size_t max_digits);

}  // namespace nimbra::data
