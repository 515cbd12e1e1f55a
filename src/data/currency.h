// The currency value: a fixed-point amount with four decimal places.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace nimbra::data {

struct Currency {
  static constexpr std::int64_t scale = 10'000;
  std::int64_t scaled = 0;  // the amount times 10 000

  friend auto operator<=>(const Currency&, const Currency&) = default;
};

// The value scaled by 10 000 and rounded half to even, as the x87 unit of the
// original platform does it (in extended precision). Nothing for NaN, the
// infinities and values beyond the range of the 64-bit count.
std::optional<Currency> currency_from_double(double value) noexcept;
std::optional<Currency> currency_from_integer(std::int64_t value) noexcept;
double currency_to_double(Currency value) noexcept;

}  // namespace nimbra::data
