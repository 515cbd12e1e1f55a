// The metafile rasteriser: scanline polygon fill, thin lines stepped pixel by
// pixel, wide lines and their round joins filled as polygons.
#include "picture/metafile_rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace nimbra::picture::metafile {

using platform::RgbColor;

// A refused charge is subtracted as well and no charge is below 1, so once this has returned false
// it stays false.
bool Canvas::spend(std::int64_t work) noexcept {
  budget_ -= std::max<std::int64_t>(work, 1);
  return budget_ >= 0;
}

// Gathers the edges of all rings, then for one pixel row at a time sorts the places where edges
// cross the row's centre line and fills between neighbouring crossings. One point that is not
// finite drops the whole fill before a pixel is set.
void Canvas::fill(const std::vector<Ring>& rings, RgbColor color, FillMode mode) {
  const bool winding = mode == FillMode::winding;
  struct Edge {
    double x0, y0, x1, y1;
    int direction;
  };
  std::vector<Edge> edges;
  double top = 1e300, bottom = -1e300;
  for (const Ring& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Point a = ring[i];
      const Point b = ring[(i + 1) % ring.size()];
      if (!finite(a) || !finite(b)) return;
      if (a.y == b.y) continue;
      edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
      top = std::min(top, std::min(a.y, b.y));
      bottom = std::max(bottom, std::max(a.y, b.y));
    }
  }
  if (edges.empty()) return;
  // Row y is sampled at y + 0.5: a top of 2.5 and a bottom of 5.5 give rows 2 to 4, since the
  // centre 5.5 lies on the bottom edge.
  const int y_first = clamp_pixel(std::ceil(top - 0.5), bitmap_.height());
  const int y_end = clamp_pixel(std::ceil(bottom - 0.5), bitmap_.height());
  std::vector<std::pair<double, int>> crossings;
  for (int y = y_first; y < y_end; ++y) {
    if (!spend(static_cast<std::int64_t>(edges.size()))) return;
    const double yc = y + 0.5;
    crossings.clear();
    // Taking y0 in and leaving y1 out makes a corner on the centre line count once, not twice,
    // where the outline runs down through it.
    for (const Edge& e : edges)
      if (e.y0 <= yc && yc < e.y1) crossings.emplace_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.direction);
    std::sort(crossings.begin(), crossings.end());
    int inside = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      // With two nested squares drawn the same way round and crossings at 0, 2, 8 and 10, winding
      // counts 1, 2, 1 and fills from 0 to 10, while alternate counts 1, 2, 3 and leaves 2 to 8
      // empty.
      inside += winding ? crossings[i].second : 1;
      const bool filled = winding ? inside != 0 : (inside & 1) != 0;
      if (filled && !span(crossings[i].first, crossings[i + 1].first, y, color)) return;
    }
  }
}

void Canvas::stroke(const Ring& path, bool closed, double width, RgbColor color) {
  if (path.empty()) return;
  for (const Point& p : path)
    if (!finite(p)) return;
  const std::size_t segments = closed ? path.size() : path.size() - 1;
  if (path.size() == 1 || segments == 0) {
    dot(path[0], width, color);
    return;
  }
  for (std::size_t i = 0; i < segments; ++i) {
    if (!line(path[i], path[(i + 1) % path.size()], width, color)) return;
    // A closed path's last segment ends at path[0], so this loop covers each corner; an open path
    // still needs the disc at its start, added below.
    if (width > 1.5) dot(path[(i + 1) % path.size()], width, color);
  }
  if (!closed && width > 1.5) dot(path[0], width, color);
}

void Canvas::put(Point p, RgbColor color) {
  // The negative limit leaves a point outside the picture outside, where a limit of width or
  // height would move it to the border.
  if (finite(p) && spend(1)) bitmap_.set_pixel(clamp_pixel(std::floor(p.x), -1), clamp_pixel(std::floor(p.y), -1), color);
}

bool Canvas::span(double xa, double xb, int y, RgbColor color) {
  // From 1.2 to 3.5 this gives x0 = 1 and x1 = 3, so pixels 1 and 2 are set.
  const int x0 = clamp_pixel(std::ceil(xa - 0.5), bitmap_.width());
  const int x1 = clamp_pixel(std::ceil(xb - 0.5), bitmap_.width());
  if (x1 <= x0) return true;
  if (!spend(x1 - x0)) return false;
  for (int x = x0; x < x1; ++x) bitmap_.set_pixel(x, y, color);
  return true;
}

bool Canvas::line(Point a, Point b, double width, RgbColor color) {
  if (width <= 1.5) {
    // Clip to the picture (with a margin) so the steps stay few.
    if (!clip(a, b)) return true;
    // Stepping along the longer axis moves at most one pixel at a time, so the line has no gaps:
    // (0,0) to (4,2) takes 4 steps and sets 5 pixels.
    const double steps = std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
    if (!spend(static_cast<std::int64_t>(steps) + 1)) return false;
    const auto n = static_cast<int>(steps);
    for (int i = 0; i <= n; ++i) {
      const double t = n == 0 ? 0 : static_cast<double>(i) / n;
      bitmap_.set_pixel(clamp_pixel(std::floor(a.x + (b.x - a.x) * t), -1),
                        clamp_pixel(std::floor(a.y + (b.y - a.y) * t), -1), color);
    }
    return true;
  }
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return true;
  const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  fill({Ring{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}}, color,
       FillMode::winding);
  return budget_ >= 0;
}

void Canvas::dot(Point centre, double width, RgbColor color) {
  if (width <= 1.5) {
    put(centre, color);
    return;
  }
  Ring disc;
  for (int i = 0; i < 16; ++i)
    disc.push_back({centre.x + std::cos(i * kPi / 8) * width / 2, centre.y + std::sin(i * kPi / 8) * width / 2});
  fill({disc}, color, FillMode::winding);
}

// Liang-Barsky against the picture grown by one pixel.
bool Canvas::clip(Point& a, Point& b) const noexcept {
  const double xmin = -1, ymin = -1, xmax = extent_width_ + 1, ymax = extent_height_ + 1;
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Both new ends are computed from the old `a`, so `a` is replaced last.
  const Point start{a.x + t0 * dx, a.y + t0 * dy};
  b = {a.x + t1 * dx, a.y + t1 * dy};
  a = start;
  return true;
}

}  // namespace nimbra::picture::metafile
