#include "device/report_device.h"

#include <cmath>

#include "platform/extended_rounding.h"

namespace nimbra::device {

long long round_half_even(long double v) noexcept {
  // What llrint gives under the default rounding mode; NaN, the infinities
  // and values beyond the 64-bit range go to it as they are.
  constexpr long double limit = 9.2e18L;
  if (!(v > -limit && v < limit)) return std::llrint(v);
  return platform::round_half_even_extended(v);
}

ReportDevice::ReportDevice(long double pixels_per_inch, long double left_waste, long double top_waste) noexcept
    : x_factor_(pixels_per_inch / 254.0L),
      y_factor_(pixels_per_inch / 254.0L),
      left_waste_(left_waste),
      top_waste_(top_waste) {}

ReportDevice::ReportDevice(long double x_factor, long double y_factor, long double left_waste,
                           long double top_waste) noexcept
    : x_factor_(x_factor), y_factor_(y_factor), left_waste_(left_waste), top_waste_(top_waste) {}

int ReportDevice::XPos(long double v) const noexcept { return static_cast<int>(round_half_even((v - left_waste_) * x_factor_)); }
int ReportDevice::YPos(long double v) const noexcept { return static_cast<int>(round_half_even((v - top_waste_) * y_factor_)); }

}  // namespace nimbra::device
