// Windows metafiles: placeable WMF (key 0x9AC6CDD7) and EMF (record type 1
// with " EMF" at offset 40), drawn by our own player into a bitmap of the
// picture's natural size at 96 dpi. It draws the common records (rectangles,
// ellipses, polygons, polylines, Bezier curves, paths, solid pens and
// brushes, the DIB records) with the window, viewport and world mappings;
// other records are skipped. The record walk stops at the end of the data or
// at a record whose size does not fit, and all drawing shares one work
// budget, so no metafile can ask for unbounded time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/dib_reader.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;
using platform::RgbColor;
using platform::kBlack;
using platform::kWhite;
namespace {

using Bytes = std::span<const std::uint8_t>;

struct Point {
  double x = 0;
  double y = 0;
};
using Ring = std::vector<Point>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kPixelsPerMm = 96.0 / 25.4;
// Pixel operations (visited pixels and edge tests) one metafile may spend.
constexpr std::int64_t kWorkBudget = std::int64_t{1} << 28;
constexpr std::size_t kMaxObjects = 65536;
constexpr std::size_t kMaxSavedStates = 1024;

RgbColor color_ref(std::uint32_t value) noexcept {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16)};
}

// Rasteriser over the picture: pixel-centre sampling, no anti-aliasing.
class Canvas {
 public:
  // `bitmap` may be the top-left part of a picture of `extent_width` x
  // `extent_height`: lines are clipped to the whole picture, so that the
  // part's pixels are those of the whole.
  Canvas(RgbBitmap& bitmap, int extent_width, int extent_height)
      : bitmap_(bitmap), extent_width_(extent_width), extent_height_(extent_height) {}

  bool spend(std::int64_t work) noexcept {
    budget_ -= std::max<std::int64_t>(work, 1);
    return budget_ >= 0;
  }

  void fill(const std::vector<Ring>& rings, RgbColor color, bool winding) {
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
    const int y_first = clamp_pixel(std::ceil(top - 0.5), bitmap_.height());
    const int y_end = clamp_pixel(std::ceil(bottom - 0.5), bitmap_.height());
    std::vector<std::pair<double, int>> crossings;
    for (int y = y_first; y < y_end; ++y) {
      if (!spend(static_cast<std::int64_t>(edges.size()))) return;
      const double yc = y + 0.5;
      crossings.clear();
      for (const Edge& e : edges)
        if (e.y0 <= yc && yc < e.y1) crossings.emplace_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.direction);
      std::sort(crossings.begin(), crossings.end());
      int inside = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        inside += winding ? crossings[i].second : 1;
        const bool filled = winding ? inside != 0 : (inside & 1) != 0;
        if (filled && !span(crossings[i].first, crossings[i + 1].first, y, color)) return;
      }
    }
  }

  // A path through the points; `width` in pixels.
  void stroke(const Ring& path, bool closed, double width, RgbColor color) {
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
      if (width > 1.5) dot(path[(i + 1) % path.size()], width, color);
    }
    if (!closed && width > 1.5) dot(path[0], width, color);
  }

  void put(Point p, RgbColor color) {
    if (finite(p) && spend(1)) bitmap_.set_pixel(clamp_pixel(std::floor(p.x), -1), clamp_pixel(std::floor(p.y), -1), color);
  }

  int width() const noexcept { return bitmap_.width(); }
  int height() const noexcept { return bitmap_.height(); }
  RgbBitmap& bitmap() noexcept { return bitmap_; }

  static bool finite(Point p) noexcept { return std::isfinite(p.x) && std::isfinite(p.y); }
  // A coordinate as a pixel index in [0, limit] (limit < 0: any int range).
  static int clamp_pixel(double v, int limit) noexcept {
    const double high = limit < 0 ? 1e8 : limit;
    const double low = limit < 0 ? -1e8 : 0;
    return static_cast<int>(std::clamp(v, low, high));
  }

 private:
  bool span(double xa, double xb, int y, RgbColor color) {
    const int x0 = clamp_pixel(std::ceil(xa - 0.5), bitmap_.width());
    const int x1 = clamp_pixel(std::ceil(xb - 0.5), bitmap_.width());
    if (x1 <= x0) return true;
    if (!spend(x1 - x0)) return false;
    for (int x = x0; x < x1; ++x) bitmap_.set_pixel(x, y, color);
    return true;
  }

  bool line(Point a, Point b, double width, RgbColor color) {
    if (width <= 1.5) {
      // Clip to the picture (with a margin) so the steps stay few.
      if (!clip(a, b)) return true;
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
    fill({Ring{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}}, color, true);
    return budget_ >= 0;
  }

  void dot(Point centre, double width, RgbColor color) {
    if (width <= 1.5) {
      put(centre, color);
      return;
    }
    Ring disc;
    for (int i = 0; i < 16; ++i)
      disc.push_back({centre.x + std::cos(i * kPi / 8) * width / 2, centre.y + std::sin(i * kPi / 8) * width / 2});
    fill({disc}, color, true);
  }

  // Liang-Barsky against the picture grown by one pixel.
  bool clip(Point& a, Point& b) const noexcept {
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
    const Point start{a.x + t0 * dx, a.y + t0 * dy};
    b = {a.x + t1 * dx, a.y + t1 * dy};
    a = start;
    return true;
  }

  RgbBitmap& bitmap_;
  int extent_width_, extent_height_;
  std::int64_t budget_ = kWorkBudget;
};

struct Pen {
  bool visible = true;
  RgbColor color = kBlack;
  double width = 0;  // logical units; 0 draws one pixel
};
struct Brush {
  bool visible = true;
  RgbColor color = kWhite;
};
struct MetafileObject {
  enum class Kind { empty, pen, brush, other } kind = Kind::empty;
  Pen pen;
  Brush brush;
};

// The window/viewport mapping of one device context, and its world
// transform (EMF only): logical -> page -> device.
struct DcState {
  Pen pen;
  Brush brush;
  bool winding = false;
  int map_mode = 1;  // MM_TEXT
  double window_org_x = 0, window_org_y = 0, window_ext_x = 1, window_ext_y = 1;
  double viewport_org_x = 0, viewport_org_y = 0, viewport_ext_x = 1, viewport_ext_y = 1;
  std::array<double, 6> world{1, 0, 0, 1, 0, 0};  // eM11 eM12 eM21 eM22 eDx eDy
  Point position;                                 // logical
};

std::array<double, 6> multiply(const std::array<double, 6>& a, const std::array<double, 6>& b) noexcept {
  // a applied first, then b.
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

class Player {
 public:
  Player(RgbBitmap& bitmap, int extent_width, int extent_height, double device_scale_x, double device_scale_y,
         double device_x, double device_y, double millimetres_per_unit_x, double millimetres_per_unit_y)
      : canvas_(bitmap, extent_width, extent_height),
        scale_x_(device_scale_x),
        scale_y_(device_scale_y),
        offset_x_(device_x),
        offset_y_(device_y),
        device_mm_x_(millimetres_per_unit_x),
        device_mm_y_(millimetres_per_unit_y) {}

  DcState dc;

  // --- mapping ---
  Point map(double x, double y) const noexcept {
    const auto& w = dc.world;
    const double px = x * w[0] + y * w[2] + w[4];
    const double py = x * w[1] + y * w[3] + w[5];
    double sx = 1, sy = 1;
    page_scale(sx, sy);
    const double dx = dc.viewport_org_x + (px - dc.window_org_x) * sx;
    const double dy = dc.viewport_org_y + (py - dc.window_org_y) * sy;
    return {dx * scale_x_ + offset_x_, dy * scale_y_ + offset_y_};
  }
  double map_width(double width) const noexcept {
    if (width <= 0) return 1;
    double sx = 1, sy = 1;
    page_scale(sx, sy);
    const double w = std::hypot(dc.world[0], dc.world[1]);
    const double pixels = width * w * std::fabs(sx * scale_x_);
    return std::isfinite(pixels) ? std::clamp(pixels, 1.0, 1e5) : 1;
  }

  // --- objects ---
  void create(std::size_t index, const MetafileObject& object) {
    if (index >= kMaxObjects) return;
    if (index >= objects_.size()) objects_.resize(index + 1);
    objects_[index] = object;
  }
  // WMF objects take the lowest free slot of a table of the header's size;
  // the search is paid for from the work budget.
  void create_next(const MetafileObject& object, std::size_t table_size) {
    std::size_t index = 0;
    while (index < objects_.size() && objects_[index].kind != MetafileObject::Kind::empty) ++index;
    if (!canvas_.spend(static_cast<std::int64_t>(index)) || index >= table_size) return;
    create(index, object);
  }
  void select(std::size_t index) {
    if (index >= objects_.size()) return;
    const MetafileObject& o = objects_[index];
    if (o.kind == MetafileObject::Kind::pen) dc.pen = o.pen;
    if (o.kind == MetafileObject::Kind::brush) dc.brush = o.brush;
  }
  void select_stock(std::uint32_t stock) {
    static constexpr std::uint8_t kGreys[5] = {255, 192, 128, 64, 0};
    if (stock <= 4) dc.brush = {true, {kGreys[stock], kGreys[stock], kGreys[stock]}};
    if (stock == 5) dc.brush.visible = false;
    if (stock == 6) dc.pen = {true, kWhite, 0};
    if (stock == 7) dc.pen = {true, kBlack, 0};
    if (stock == 8) dc.pen.visible = false;
  }
  void remove(std::size_t index) {
    if (index < objects_.size()) objects_[index] = MetafileObject{};
  }
  void save() {
    if (saved_.size() < kMaxSavedStates) saved_.push_back(dc);
  }
  void restore(std::int64_t which) {
    const std::int64_t size = static_cast<std::int64_t>(saved_.size());
    const std::int64_t target = which < 0 ? size + which : which - 1;
    if (target < 0 || target >= size) return;
    dc = saved_[static_cast<std::size_t>(target)];
    saved_.resize(static_cast<std::size_t>(target));
  }

  // --- paths (EMF): kept in device coordinates, fixed when recorded ---
  void begin_path() {
    in_path_ = true;
    path_.clear();
  }
  void end_path() {
    close_figure();
    in_path_ = false;
  }
  void abort_path() {
    in_path_ = false;
    path_.clear();
    path_closed_.clear();
  }
  void close_figure() {
    if (!path_.empty() && !path_.back().empty() && path_closed_.size() == path_.size()) path_closed_.back() = true;
  }
  void draw_path(bool fill_it, bool stroke_it) {
    if (fill_it && dc.brush.visible) canvas_.fill(path_, dc.brush.color, dc.winding);
    if (stroke_it && dc.pen.visible)
      for (std::size_t i = 0; i < path_.size(); ++i) canvas_.stroke(path_[i], path_closed_[i], map_width(dc.pen.width), dc.pen.color);
    abort_path();
  }

  // --- drawing in logical coordinates ---
  void move_to(double x, double y) {
    dc.position = {x, y};
    if (in_path_) start_figure();
  }
  void line_to(std::span<const Point> points) {
    if (points.empty()) return;
    Ring ring{map(dc.position.x, dc.position.y)};
    for (const Point& p : points) ring.push_back(map(p.x, p.y));
    dc.position = points.back();
    if (in_path_) {
      if (path_.empty()) start_figure(ring.front());
      path_.back().insert(path_.back().end(), ring.begin() + 1, ring.end());
      return;
    }
    if (dc.pen.visible) canvas_.stroke(ring, false, map_width(dc.pen.width), dc.pen.color);
  }
  // Cubic Bezier segments from the current position: three points each.
  void bezier_to(std::span<const Point> points) {
    std::vector<Point> flat;
    Point from = dc.position;
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
      const Point c1 = points[i], c2 = points[i + 1], to = points[i + 2];
      constexpr int kSteps = 16;
      for (int s = 1; s <= kSteps; ++s) {
        const double t = static_cast<double>(s) / kSteps, u = 1 - t;
        flat.push_back({u * u * u * from.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x,
                        u * u * u * from.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y});
      }
      from = to;
    }
    line_to(flat);
  }
  void polyline(std::span<const Point> points) {
    if (points.empty()) return;
    move_to(points[0].x, points[0].y);
    line_to(points.subspan(1));
  }
  void polybezier(std::span<const Point> points) {
    if (points.empty()) return;
    const Point saved = dc.position;
    move_to(points[0].x, points[0].y);
    bezier_to(points.subspan(1));
    if (!in_path_) dc.position = saved;
  }
  void polygons(const std::vector<std::vector<Point>>& rings) {
    std::vector<Ring> device;
    for (const auto& ring : rings) {
      if (ring.empty()) continue;
      Ring d;
      for (const Point& p : ring) d.push_back(map(p.x, p.y));
      device.push_back(std::move(d));
    }
    if (in_path_) {
      for (Ring& d : device) {
        path_.push_back(std::move(d));
        path_closed_.push_back(true);
      }
      return;
    }
    if (dc.brush.visible) canvas_.fill(device, dc.brush.color, dc.winding);
    if (dc.pen.visible)
      for (const Ring& d : device) canvas_.stroke(d, true, map_width(dc.pen.width), dc.pen.color);
  }
  void polyline_outline(std::span<const Point> points) {
    const Point saved = dc.position;
    polyline(points);
    if (!in_path_) dc.position = saved;
  }
  // Metafile rectangles fill up to, not including, the right and bottom edges;
  // the outline runs along the outermost pixels inside.
  void rectangle(double left, double top, double right, double bottom) {
    const Point a = map(left, top), b = map(right, bottom);
    if (!Canvas::finite(a) || !Canvas::finite(b)) return;
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (in_path_) {
      path_.push_back(Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
      path_closed_.push_back(true);
      return;
    }
    if (dc.brush.visible) canvas_.fill({Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, dc.brush.color, false);
    if (dc.pen.visible && x1 - x0 >= 1 && y1 - y0 >= 1)
      canvas_.stroke(Ring{{x0 + 0.5, y0 + 0.5}, {x1 - 0.5, y0 + 0.5}, {x1 - 0.5, y1 - 0.5}, {x0 + 0.5, y1 - 0.5}}, true,
                     map_width(dc.pen.width), dc.pen.color);
  }
  void ellipse(double left, double top, double right, double bottom) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    std::vector<Point> ring;
    constexpr int kPoints = 128;
    for (int i = 0; i < kPoints; ++i)
      ring.push_back({cx + rx * std::cos(2 * kPi * i / kPoints), cy + ry * std::sin(2 * kPi * i / kPoints)});
    polygons({ring});
  }
  void pixel(double x, double y, RgbColor color) { canvas_.put(map(x, y), color); }

  // A DIB (or a pattern fill when `dib` is null) onto the logical rectangle.
  void blit(const DibPicture* dib, double x, double y, double cx, double cy, double sx, double sy, double scx,
            double scy, std::uint32_t rop) {
    const Point a = map(x, y), b = map(x + cx, y + cy);
    if (!Canvas::finite(a) || !Canvas::finite(b) || a.x == b.x || a.y == b.y) return;
    const int px0 = Canvas::clamp_pixel(std::ceil(std::min(a.x, b.x) - 0.5), canvas_.width());
    const int px1 = Canvas::clamp_pixel(std::ceil(std::max(a.x, b.x) - 0.5), canvas_.width());
    const int py0 = Canvas::clamp_pixel(std::ceil(std::min(a.y, b.y) - 0.5), canvas_.height());
    const int py1 = Canvas::clamp_pixel(std::ceil(std::max(a.y, b.y) - 0.5), canvas_.height());
    if (!canvas_.spend(static_cast<std::int64_t>(px1 - px0) * (py1 - py0))) return;
    RgbBitmap& out = canvas_.bitmap();
    for (int py = py0; py < py1; ++py) {
      const double v = (py + 0.5 - a.y) / (b.y - a.y);
      for (int px = px0; px < px1; ++px) {
        const double u = (px + 0.5 - a.x) / (b.x - a.x);
        RgbColor c;
        if (dib == nullptr) {
          if (rop == 0x00000042) c = kBlack;
          else if (rop == 0x00FF0062) c = kWhite;
          else if (rop == 0x00F00021 && dc.brush.visible) c = dc.brush.color;
          else return;
        } else {
          const double fx = std::floor(sx + u * scx), fy = std::floor(sy + v * scy);
          if (!(fx >= 0 && fy >= 0 && fx < dib->color.width() && fy < dib->color.height())) continue;
          c = combine(out.pixel(px, py), dib->color.pixel(static_cast<int>(fx), static_cast<int>(fy)), rop);
        }
        out.set_pixel(px, py, c);
      }
    }
  }

  bool exhausted() noexcept { return !canvas_.spend(0); }

 private:
  void page_scale(double& sx, double& sy) const noexcept {
    switch (dc.map_mode) {
      case 7:  // MM_ISOTROPIC
      case 8:  // MM_ANISOTROPIC
        sx = dc.viewport_ext_x / dc.window_ext_x;
        sy = dc.viewport_ext_y / dc.window_ext_y;
        return;
      case 2: fixed(0.1, sx, sy); return;      // MM_LOMETRIC
      case 3: fixed(0.01, sx, sy); return;     // MM_HIMETRIC
      case 4: fixed(0.254, sx, sy); return;    // MM_LOENGLISH
      case 5: fixed(0.0254, sx, sy); return;   // MM_HIENGLISH
      case 6: fixed(25.4 / 1440, sx, sy); return;  // MM_TWIPS
      default: sx = sy = 1;
    }
  }
  // Fixed modes: `mm` millimetres a unit, y upwards.
  void fixed(double mm, double& sx, double& sy) const noexcept {
    sx = mm / device_mm_x_;
    sy = -mm / device_mm_y_;
  }
  static RgbColor combine(RgbColor dest, RgbColor source, std::uint32_t rop) noexcept {
    auto each = [&](auto op) {
      return RgbColor{static_cast<std::uint8_t>(op(dest.red, source.red)),
                      static_cast<std::uint8_t>(op(dest.green, source.green)),
                      static_cast<std::uint8_t>(op(dest.blue, source.blue))};
    };
    switch (rop) {
      case 0x008800C6: return each([](unsigned d, unsigned s) { return d & s; });  // SRCAND
      case 0x00EE0086: return each([](unsigned d, unsigned s) { return d | s; });  // SRCPAINT
      case 0x00660046: return each([](unsigned d, unsigned s) { return d ^ s; });  // SRCINVERT
      case 0x00330008: return each([](unsigned, unsigned s) { return 255U - s; });  // NOTSRCCOPY
      default: return source;                                                        // SRCCOPY and the rest
    }
  }
  void start_figure(std::optional<Point> at = std::nullopt) {
    path_.push_back(Ring{at ? *at : map(dc.position.x, dc.position.y)});
    path_closed_.push_back(false);
  }

  Canvas canvas_;
  double scale_x_, scale_y_, offset_x_, offset_y_;
  double device_mm_x_, device_mm_y_;  // millimetres of one device unit
  std::vector<MetafileObject> objects_;
  std::vector<DcState> saved_;
  bool in_path_ = false;
  std::vector<Ring> path_;
  std::vector<bool> path_closed_;
};

// A bitmap record's picture is drawn scaled, so all of it is decoded: within
// the work limit (colour and alpha), or the metafile is refused.
void check_dib_work(const DibHeader& header) {
  check_picture_work(std::int64_t{header.width} * header.height * 4);
}

// A damaged bitmap record draws nothing.
std::optional<DibPicture> read_dib(Bytes info, Bytes bits) {
  std::optional<DibHeader> header;
  try {
    header = read_dib_header(info);
  } catch (const PictureError&) {
    return std::nullopt;
  }
  check_dib_work(*header);
  try {
    return decode_dib(*header, bits);
  } catch (const PictureError&) {
    return std::nullopt;
  }
}
// A packed DIB: header, colour table and rows in one run of bytes.
std::optional<DibPicture> read_packed_dib(Bytes dib) {
  std::optional<DibHeader> header;
  try {
    header = read_dib_header(dib);
  } catch (const PictureError&) {
    return std::nullopt;
  }
  check_dib_work(*header);
  try {
    return decode_dib(*header, dib.subspan(std::min(header->info_size, dib.size())));
  } catch (const PictureError&) {
    return std::nullopt;
  }
}

// ---------------------------------------------------------------- WMF

std::vector<Point> wmf_points(Bytes r, std::size_t at, std::size_t count) {
  std::vector<Point> points;
  if (!has_bytes(r, at, count * 4)) return points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) points.push_back({double(sle16(r, at + i * 4)), double(sle16(r, at + i * 4 + 2))});
  return points;
}

void play_wmf_record(Player& p, std::uint16_t function, Bytes r, std::size_t objects) {
  auto s16 = [&](std::size_t at) -> double { return has_bytes(r, at, 2) ? sle16(r, at) : 0; };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return has_bytes(r, at, 4) ? le32(r, at) : 0; };
  const std::size_t words = r.size() / 2;
  switch (function) {
    case 0x020B: p.dc.window_org_y = s16(6), p.dc.window_org_x = s16(8); break;
    case 0x020C: p.dc.window_ext_y = s16(6), p.dc.window_ext_x = s16(8); break;
    // The viewport is where the picture is placed (our bitmap): the file's
    // own viewport records, made for its device, are not followed.
    case 0x0106: p.dc.winding = s16(6) == 2; break;
    case 0x02FA: {  // CREATEPENINDIRECT
      MetafileObject o;
      o.kind = MetafileObject::Kind::pen;
      o.pen = {((has_bytes(r, 6, 2) ? le16(r, 6) : 0) & 15) != 5, color_ref(u32(12)), std::fabs(s16(8))};
      p.create_next(o, objects);
      break;
    }
    case 0x02FC: {  // CREATEBRUSHINDIRECT
      MetafileObject o;
      o.kind = MetafileObject::Kind::brush;
      const unsigned style = has_bytes(r, 6, 2) ? le16(r, 6) : 0;
      o.brush = {style == 0 || style == 2, color_ref(u32(8))};
      p.create_next(o, objects);
      break;
    }
    case 0x02FB: case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF: {  // fonts, palettes, patterns, regions
      MetafileObject o;
      o.kind = MetafileObject::Kind::other;
      p.create_next(o, objects);
      break;
    }
    case 0x012D: p.select(has_bytes(r, 6, 2) ? le16(r, 6) : kMaxObjects); break;
    case 0x01F0: p.remove(has_bytes(r, 6, 2) ? le16(r, 6) : kMaxObjects); break;
    case 0x001E: p.save(); break;
    case 0x0127: p.restore(static_cast<std::int64_t>(s16(6))); break;
    case 0x041B: if (words >= 7) p.rectangle(s16(12), s16(10), s16(8), s16(6)); break;
    case 0x061C: if (words >= 9) p.rectangle(s16(16), s16(14), s16(12), s16(10)); break;
    case 0x0418: if (words >= 7) p.ellipse(s16(12), s16(10), s16(8), s16(6)); break;
    case 0x0214: p.move_to(s16(8), s16(6)); break;
    case 0x0213: {
      const Point to{s16(8), s16(6)};
      p.line_to(std::span(&to, 1));
      break;
    }
    case 0x041F: if (words >= 7) p.pixel(s16(12), s16(10), color_ref(u32(6))); break;
    case 0x0324:  // POLYGON
    case 0x0325: {  // POLYLINE
      if (!has_bytes(r, 6, 2)) break;
      const auto points = wmf_points(r, 8, le16(r, 6));
      if (function == 0x0324) p.polygons({points});
      else p.polyline_outline(points);
      break;
    }
    case 0x0538: {  // POLYPOLYGON
      if (!has_bytes(r, 6, 2)) break;
      const std::size_t polys = le16(r, 6);
      if (!has_bytes(r, 8, polys * 2)) break;
      std::vector<std::vector<Point>> rings;
      std::size_t at = 8 + polys * 2;
      for (std::size_t i = 0; i < polys; ++i) {
        const std::size_t count = le16(r, 8 + i * 2);
        auto points = wmf_points(r, at, count);
        if (points.size() != count) break;
        rings.push_back(std::move(points));
        at += count * 4;
      }
      p.polygons(rings);
      break;
    }
    case 0x061D:  // PATBLT
      if (words >= 9) p.blit(nullptr, s16(16), s16(14), s16(12), s16(10), 0, 0, 0, 0, u32(6));
      break;
    case 0x0F43: {  // STRETCHDIB: bottom-up source origin, as for EMF STRETCHDIBITS
      if (words < 14) break;
      const auto picture = read_packed_dib(r.subspan(28));
      if (!picture) break;
      const double src_h = s16(12), src_w = s16(14), ys = s16(16), xs = s16(18);
      const double top = picture->color.height() - ys - src_h;
      p.blit(&*picture, s16(26), s16(24), s16(22), s16(20), xs, top, src_w, src_h, u32(6));
      break;
    }
    case 0x0B41:    // DIBSTRETCHBLT
    case 0x0940: {  // DIBBITBLT
      const bool stretch = function == 0x0B41;
      const std::size_t plain_words = (function >> 8) + 3u;  // the form without a bitmap
      if (words == plain_words) {
        const std::size_t b = stretch ? 20 : 16;
        p.blit(nullptr, s16(b + 6), s16(b + 4), s16(b + 2), s16(b), 0, 0, 0, 0, u32(6));
        break;
      }
      const std::size_t dib_at = stretch ? 26 : 22;
      if (r.size() <= dib_at) break;
      const auto picture = read_packed_dib(r.subspan(dib_at));
      if (!picture) break;
      if (stretch)
        p.blit(&*picture, s16(24), s16(22), s16(20), s16(18), s16(16), s16(14), s16(12), s16(10), u32(6));
      else
        p.blit(&*picture, s16(20), s16(18), s16(16), s16(14), s16(12), s16(10), s16(16), s16(14), u32(6));
      break;
    }
    default: break;
  }
}

RgbBitmap decode_wmf(Bytes bytes, PictureWindow window) {
  // Placeable header: key, handle, bounding box (left, top, right, bottom),
  // units per inch, reserved, checksum; then the 18-byte metafile header.
  if (!has_bytes(bytes, 0, 40)) throw PictureError("Metafile cut short");
  const double left = sle16(bytes, 6), top = sle16(bytes, 8), right = sle16(bytes, 10), bottom = sle16(bytes, 12);
  double inch = le16(bytes, 14);
  if (inch == 0) inch = 1440;
  const std::uint16_t type = le16(bytes, 22), header_words = le16(bytes, 24);
  if ((type != 1 && type != 2) || header_words != 9) throw PictureError("Metafile header not valid");
  const std::int64_t width = std::llround(std::fabs(right - left) * 96 / inch);
  const std::int64_t height = std::llround(std::fabs(bottom - top) * 96 / inch);
  if (right == left || bottom == top) throw PictureError("Metafile has no size");
  const auto natural_width = static_cast<int>(std::max<std::int64_t>(width, 1));
  const auto natural_height = static_cast<int>(std::max<std::int64_t>(height, 1));
  check_picture_size(natural_width, natural_height);
  RgbBitmap bitmap(std::clamp(window.width, 0, natural_width), std::clamp(window.height, 0, natural_height));

  // The bounding box is the window; the picture is the viewport.
  Player player(bitmap, natural_width, natural_height, 1, 1, 0, 0, 25.4 / 96, 25.4 / 96);
  player.dc.map_mode = 8;
  player.dc.window_org_x = left;
  player.dc.window_org_y = top;
  player.dc.window_ext_x = right - left;
  player.dc.window_ext_y = bottom - top;
  player.dc.viewport_ext_x = natural_width;
  player.dc.viewport_ext_y = natural_height;

  const std::size_t objects = le16(bytes, 22 + 10);
  std::size_t at = 22 + 18;
  while (has_bytes(bytes, at, 6) && !player.exhausted()) {
    const std::uint64_t size = std::uint64_t{le32(bytes, at)} * 2;
    const std::uint16_t function = le16(bytes, at + 4);
    if (function == 0 || size < 6 || size > bytes.size() - at) break;
    play_wmf_record(player, function, bytes.subspan(at, static_cast<std::size_t>(size)), objects);
    at += static_cast<std::size_t>(size);
  }
  return bitmap;
}

// ---------------------------------------------------------------- EMF

std::vector<Point> emf_points(Bytes r, std::size_t at, std::size_t count, bool small) {
  std::vector<Point> points;
  const std::size_t each = small ? 4 : 8;
  if (count > r.size() / each || !has_bytes(r, at, count * each)) return points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + i * each;
    if (small) points.push_back({double(sle16(r, p)), double(sle16(r, p + 2))});
    else points.push_back({double(sle32(r, p)), double(sle32(r, p + 4))});
  }
  return points;
}

double emf_float(Bytes r, std::size_t at) {
  const std::uint32_t bits = le32(r, at);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

void play_emf_record(Player& p, std::uint32_t type, Bytes r) {
  auto s32 = [&](std::size_t at) -> double { return has_bytes(r, at, 4) ? sle32(r, at) : 0; };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return has_bytes(r, at, 4) ? le32(r, at) : 0; };
  switch (type) {
    case 9: p.dc.window_ext_x = s32(8), p.dc.window_ext_y = s32(12); break;
    case 10: p.dc.window_org_x = s32(8), p.dc.window_org_y = s32(12); break;
    case 11: p.dc.viewport_ext_x = s32(8), p.dc.viewport_ext_y = s32(12); break;
    case 12: p.dc.viewport_org_x = s32(8), p.dc.viewport_org_y = s32(12); break;
    case 17: p.dc.map_mode = static_cast<int>(u32(8)); break;
    case 19: p.dc.winding = u32(8) == 2; break;
    case 27: p.move_to(s32(8), s32(12)); break;
    case 54: {
      const Point to{s32(8), s32(12)};
      p.line_to(std::span(&to, 1));
      break;
    }
    case 15: p.pixel(s32(8), s32(12), color_ref(u32(16))); break;  // SETPIXELV
    case 33: p.save(); break;
    case 34: p.restore(static_cast<std::int32_t>(u32(8))); break;
    case 35:  // SETWORLDTRANSFORM
    case 36: {  // MODIFYWORLDTRANSFORM
      if (!has_bytes(r, 8, 24)) break;
      const std::array<double, 6> x{emf_float(r, 8),  emf_float(r, 12), emf_float(r, 16),
                                    emf_float(r, 20), emf_float(r, 24), emf_float(r, 28)};
      const std::uint32_t mode = type == 35 ? 4 : u32(32);
      if (mode == 1) p.dc.world = {1, 0, 0, 1, 0, 0};
      if (mode == 2) p.dc.world = multiply(x, p.dc.world);
      if (mode == 3) p.dc.world = multiply(p.dc.world, x);
      if (mode == 4) p.dc.world = x;
      break;
    }
    case 37: {  // SELECTOBJECT
      const std::uint32_t index = u32(8);
      if (index & 0x80000000U) p.select_stock(index & 0x7FFFFFFFU);
      else p.select(index);
      break;
    }
    case 38: {  // CREATEPEN: index, style, width (x, y), colour
      MetafileObject o;
      o.kind = MetafileObject::Kind::pen;
      o.pen = {(u32(12) & 15) != 5, color_ref(u32(24)), std::fabs(s32(16))};
      p.create(u32(8), o);
      break;
    }
    case 95: {  // EXTCREATEPEN: index, bitmap offsets, style, width, brush style, colour
      MetafileObject o;
      o.kind = MetafileObject::Kind::pen;
      const std::uint32_t style = u32(28);
      const bool geometric = (style & 0x00010000U) != 0;
      o.pen = {(style & 15) != 5 && u32(36) != 1, color_ref(u32(40)), geometric ? std::fabs(s32(32)) : 0};
      p.create(u32(8), o);
      break;
    }
    case 39: {  // CREATEBRUSHINDIRECT: index, style, colour, hatch
      MetafileObject o;
      o.kind = MetafileObject::Kind::brush;
      const std::uint32_t style = u32(12);
      o.brush = {style == 0 || style == 2, color_ref(u32(16))};
      p.create(u32(8), o);
      break;
    }
    case 49: case 82: case 93: case 94: case 99: {  // palettes, fonts, pattern brushes, colour spaces
      MetafileObject o;
      o.kind = MetafileObject::Kind::other;
      p.create(u32(8), o);
      break;
    }
    case 40: p.remove(u32(8)); break;
    case 42: p.ellipse(s32(8), s32(12), s32(16), s32(20)); break;
    case 43:
    case 44: p.rectangle(s32(8), s32(12), s32(16), s32(20)); break;
    case 2: case 3: case 4: case 5: case 6:                  // POLYBEZIER POLYGON POLYLINE POLYBEZIERTO POLYLINETO
    case 85: case 86: case 87: case 88: case 89: {          // ... with 16-bit points
      const bool small = type >= 85;
      const auto points = emf_points(r, 28, u32(24), small);
      switch (small ? type - 83 : type) {
        case 2: p.polybezier(points); break;
        case 3: p.polygons({points}); break;
        case 4: p.polyline_outline(points); break;
        case 5: p.bezier_to(points); break;
        default: p.line_to(points); break;
      }
      break;
    }
    case 7: case 8: case 90: case 91: {  // POLYPOLYLINE POLYPOLYGON (32- and 16-bit points)
      const bool small = type >= 90;
      const std::uint32_t polys = u32(24), total = u32(28);
      if (polys > r.size() / 4 || !has_bytes(r, 32, std::size_t{polys} * 4)) break;
      const auto points = emf_points(r, 32 + std::size_t{polys} * 4, total, small);
      if (points.size() != total) break;
      std::vector<std::vector<Point>> rings;
      std::size_t used = 0;
      for (std::uint32_t i = 0; i < polys; ++i) {
        const std::size_t count = le32(r, 32 + std::size_t{i} * 4);
        if (count > points.size() - used) break;
        rings.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(used),
                           points.begin() + static_cast<std::ptrdiff_t>(used + count));
        used += count;
      }
      if (type == 8 || type == 91) p.polygons(rings);
      else
        for (const auto& ring : rings) p.polyline_outline(ring);
      break;
    }
    case 59: p.begin_path(); break;
    case 60: p.end_path(); break;
    case 61: p.close_figure(); break;
    case 62: p.draw_path(true, false); break;
    case 63: p.draw_path(true, true); break;
    case 64: p.draw_path(false, true); break;
    case 68: p.abort_path(); break;
    case 76:    // BITBLT
    case 77:    // STRETCHBLT
    case 81: {  // STRETCHDIBITS
      const bool dibits = type == 81;
      const std::size_t off_bmi = dibits ? 48 : 84;
      if (!has_bytes(r, off_bmi, 16)) break;
      const std::uint32_t bmi_at = u32(off_bmi), bmi_size = u32(off_bmi + 4), bits_at = u32(off_bmi + 8),
                          bits_size = u32(off_bmi + 12);
      const std::uint32_t rop = dibits ? u32(68) : u32(40);
      const double x = s32(24), y = s32(28);
      const double cx = dibits ? s32(72) : s32(32), cy = dibits ? s32(76) : s32(36);
      if (bmi_size == 0) {
        p.blit(nullptr, x, y, cx, cy, 0, 0, 0, 0, rop);
        break;
      }
      if (!has_bytes(r, bmi_at, bmi_size) || !has_bytes(r, bits_at, bits_size)) break;
      const auto picture = read_dib(r.subspan(bmi_at, bmi_size), r.subspan(bits_at, bits_size));
      if (!picture) break;
      if (dibits) {
        const double src_w = s32(40), src_h = s32(44);
        const double top = picture->color.height() - s32(36) - src_h;  // bottom-up source origin
        p.blit(&*picture, x, y, cx, cy, s32(32), top, src_w, src_h, rop);
      } else {
        const double src_w = type == 77 ? s32(100) : cx, src_h = type == 77 ? s32(104) : cy;
        p.blit(&*picture, x, y, cx, cy, s32(44), s32(48), src_w, src_h, rop);
      }
      break;
    }
    default: break;
  }
}

RgbBitmap decode_emf(Bytes bytes, PictureWindow window) {
  if (!has_bytes(bytes, 0, 88)) throw PictureError("Metafile cut short");
  const std::uint32_t header_size = le32(bytes, 4);
  if (header_size < 88 || header_size % 4 != 0 || header_size > bytes.size())
    throw PictureError("Metafile header not valid");
  const double bl = sle32(bytes, 8), bt = sle32(bytes, 12), br = sle32(bytes, 16), bb = sle32(bytes, 20);
  const double fl = sle32(bytes, 24), ft = sle32(bytes, 28), fr = sle32(bytes, 32), fb = sle32(bytes, 36);
  const double dev_x = sle32(bytes, 72), dev_y = sle32(bytes, 76), mm_x = sle32(bytes, 80), mm_y = sle32(bytes, 84);
  // Millimetres of one reference-device pixel; the micrometre size of a
  // newer header is the more precise.
  double size_x = mm_x, size_y = mm_y;
  if (header_size >= 108 && sle32(bytes, 100) > 0 && sle32(bytes, 104) > 0) {
    size_x = sle32(bytes, 100) / 1000.0;
    size_y = sle32(bytes, 104) / 1000.0;
  }
  const double unit_x = dev_x > 0 && size_x > 0 ? size_x / dev_x : 25.4 / 96;
  const double unit_y = dev_y > 0 && size_y > 0 ? size_y / dev_y : 25.4 / 96;

  // Natural size from the frame (0.01 mm), or from the bounds (device pixels).
  std::int64_t width = 0, height = 0;
  double scale_x = 1, scale_y = 1, offset_x = 0, offset_y = 0;
  if (fr > fl && fb > ft) {
    width = std::llround((fr - fl) / 100 * kPixelsPerMm);
    height = std::llround((fb - ft) / 100 * kPixelsPerMm);
    scale_x = unit_x * kPixelsPerMm;
    scale_y = unit_y * kPixelsPerMm;
    offset_x = -fl / 100 * kPixelsPerMm;
    offset_y = -ft / 100 * kPixelsPerMm;
  } else if (br >= bl && bb >= bt) {
    width = static_cast<std::int64_t>(br - bl) + 1;
    height = static_cast<std::int64_t>(bb - bt) + 1;
    offset_x = -bl;
    offset_y = -bt;
  } else {
    throw PictureError("Metafile has no size");
  }
  width = std::max<std::int64_t>(width, 1);
  height = std::max<std::int64_t>(height, 1);
  check_picture_size(width, height);
  RgbBitmap bitmap(static_cast<int>(std::min<std::int64_t>(width, std::max(window.width, 0))),
                   static_cast<int>(std::min<std::int64_t>(height, std::max(window.height, 0))));
  Player player(bitmap, static_cast<int>(width), static_cast<int>(height), scale_x, scale_y, offset_x, offset_y,
                unit_x, unit_y);

  std::size_t at = header_size;
  while (has_bytes(bytes, at, 8) && !player.exhausted()) {
    const std::uint32_t type = le32(bytes, at), size = le32(bytes, at + 4);
    if (type == 14 || size < 8 || size % 4 != 0 || size > bytes.size() - at) break;  // EOF or a broken record
    play_emf_record(player, type, bytes.subspan(at, size));
    at += size;
  }
  return bitmap;
}

}  // namespace

RgbBitmap DecodeMetafile(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (has_bytes(bytes, 0, 4) && le32(bytes, 0) == 0x9AC6CDD7U) return decode_wmf(bytes, window);
  if (has_bytes(bytes, 0, 44) && le32(bytes, 0) == 1 && std::memcmp(bytes.data() + 40, " EMF", 4) == 0)
    return decode_emf(bytes, window);
  throw PictureError("Not a metafile");
}

}  // namespace nimbra::picture
