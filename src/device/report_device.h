// The renderer's output device: converts report units (tenths of a
// millimetre) to device pixels.
#pragma once

namespace nimbra::device {

// Rounds to the nearest integer, halves to even: the report engine's rounding
// of positions and band heights.
long long round_half_even(long double v) noexcept;

class ReportDevice {
 public:
  // Screen pixels per inch of the device the invoice is laid out on.
  static constexpr long double kScreenPixelsPerInch = 96.0L;

  // A device at a resolution in pixels per inch, with the top-left offsets
  // (tenths of a millimetre) that the device cannot reach.
  explicit ReportDevice(long double pixels_per_inch = kScreenPixelsPerInch, long double left_waste = 0.0L,
                        long double top_waste = 0.0L) noexcept;
  ReportDevice(long double x_factor, long double y_factor, long double left_waste, long double top_waste) noexcept;

  // Device pixels per tenth of a millimetre.
  long double XFactor() const noexcept { return x_factor_; }
  long double YFactor() const noexcept { return y_factor_; }
  long double LeftWaste() const noexcept { return left_waste_; }
  long double TopWaste() const noexcept { return top_waste_; }

  // A report coordinate to a device pixel: (v - offset) x factor, rounded to
  // the nearest integer, halves to even.
  int XPos(long double v) const noexcept;
  int YPos(long double v) const noexcept;

 private:
  long double x_factor_;
  long double y_factor_;
  long double left_waste_;
  long double top_waste_;
};

}  // namespace nimbra::device
