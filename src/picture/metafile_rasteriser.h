// The metafile player's rasteriser: polygons filled under either fill mode
// and lines stroked onto an RGB bitmap, sampled at pixel centres without
// anti-aliasing. Everything it draws is paid for from one work budget, so no
// drawing can take unbounded time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/rgb_bitmap.h"

namespace nimbra::picture::metafile {

struct Point {
  double x = 0;
  double y = 0;
};
// A polygon's corners in order; the last joins the first when filled.
using Ring = std::vector<Point>;

// Which pixels of overlapping outlines are inside: alternate (even-odd) fills
// where the outlines cross a line to the left an odd number of times, so an
// area wound twice stays empty; winding (non-zero) fills where the crossings,
// counted by direction, do not cancel out.
enum class FillMode { alternate, winding };

inline constexpr double kPi = 3.14159265358979323846;
// Pixel operations (visited pixels and edge tests) one metafile may spend.
inline constexpr std::int64_t kWorkBudget = std::int64_t{1} << 28;

class Canvas {
 public:
  // `bitmap` may be the top-left part of a picture of `extent_width` x
  // `extent_height`: lines are clipped to the whole picture, so that the
  // part's pixels are those of the whole.
  Canvas(platform::RgbBitmap& bitmap, int extent_width, int extent_height)
      : bitmap_(bitmap), extent_width_(extent_width), extent_height_(extent_height) {}

  // Takes `work` (at least 1) from the budget; false once it is spent.
  bool spend(std::int64_t work) noexcept;

  // Fills the pixels whose centres lie inside the rings, taken together
  // under `mode`. A pixel centre on a top or left edge is inside, one on a
  // bottom or right edge outside, so polygons that share an edge meet without
  // a gap or an overlap.
  void fill(const std::vector<Ring>& rings, platform::RgbColor color, FillMode mode);
  // A path through the points; `width` in pixels.
  void stroke(const Ring& path, bool closed, double width, platform::RgbColor color);
  // The pixel that holds `p`.
  void put(Point p, platform::RgbColor color);

  int width() const noexcept { return bitmap_.width(); }
  int height() const noexcept { return bitmap_.height(); }
  platform::RgbBitmap& bitmap() noexcept { return bitmap_; }

  static bool finite(Point p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }
  // A coordinate as a pixel index in [0, limit] (limit < 0: any int range).
  static int clamp_pixel(double v, int limit) noexcept {
    const double high = limit < 0 ? 1e8 : limit;
    const double low = limit < 0 ? -1e8 : 0;
    return static_cast<int>(std::clamp(v, low, high));
  }

 private:
  bool span(double xa, double xb, int y, platform::RgbColor color);
  bool line(Point a, Point b, double width, platform::RgbColor color);
  void dot(Point centre, double width, platform::RgbColor color);
  bool clip(Point& a, Point& b) const noexcept;

  platform::RgbBitmap& bitmap_;
  int extent_width_, extent_height_;
  std::int64_t budget_ = kWorkBudget;
};

}  // namespace nimbra::picture::metafile
