#include "data/currency.h"

#include <cmath>
#include <limits>

#include "platform/extended_rounding.h"

namespace nimbra::data {

std::optional<Currency> currency_from_double(double value) noexcept {
  if (!std::isfinite(value)) return std::nullopt;
  const long double product = static_cast<long double>(value) * static_cast<long double>(Currency::scale);
  // Every amount a packet holds: the whole part and the parity in integer
  // arithmetic, without floorl and fmodl.
  constexpr long double kIntegers = 4611686018427387904.0L;  // 2^62
  if (product > -kIntegers && product < kIntegers) {
    long long whole = platform::truncate_extended(product);
    if (static_cast<long double>(whole) > product) --whole;  // floor
    const long double fraction = product - static_cast<long double>(whole);  // exact, in [0, 1)
    if (fraction > 0.5L || (fraction == 0.5L && (whole & 1) != 0)) ++whole;
    return Currency{static_cast<std::int64_t>(whole)};
  }
  // Half to even by hand, so that the thread's rounding mode does not matter.
  long double rounded = std::floor(product);
  const long double fraction = product - rounded;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(rounded, 2.0L) != 0.0L)) rounded += 1.0L;
  constexpr long double limit = 9223372036854775808.0L;  // 2^63
  if (rounded < -limit || rounded >= limit) return std::nullopt;
  return Currency{static_cast<std::int64_t>(rounded)};
}

std::optional<Currency> currency_from_integer(std::int64_t value) noexcept {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Currency::scale;
  if (value > limit || value < -limit) return std::nullopt;
  return Currency{value * Currency::scale};
}

double currency_to_double(Currency value) noexcept {
  return static_cast<double>(value.scaled) / static_cast<double>(Currency::scale);
}

}  // namespace nimbra::data
