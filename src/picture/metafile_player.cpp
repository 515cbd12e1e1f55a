// The drawing state's mapping, object table, paths and drawing calls, and
// the pictures of the bitmap records.
#include "picture/metafile_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "picture/picture_decoder.h"

namespace nimbra::picture::metafile {

using platform::RgbBitmap;
using platform::RgbColor;
using platform::kBlack;
using platform::kWhite;
namespace {

// A raster operation of the blit records on one pixel.
RgbColor combine(RgbColor dest, RgbColor source, std::uint32_t rop) noexcept {
  auto each = [&](auto op) {
    return RgbColor{static_cast<std::uint8_t>(op(dest.red, source.red)),
                    static_cast<std::uint8_t>(op(dest.green, source.green)),
                    static_cast<std::uint8_t>(op(dest.blue, source.blue))};
  };
  // The whole 32-bit code is compared, so a code outside these four cases copies the source. Each
  // channel is combined on its own in unsigned arithmetic: with dest 0xF0 and source 0x3C, SRCAND
  // leaves 0x30.
  switch (rop) {
    case 0x008800C6: return each([](unsigned d, unsigned s) { return d & s; });  // SRCAND
    case 0x00EE0086: return each([](unsigned d, unsigned s) { return d | s; });  // SRCPAINT
    case 0x00660046: return each([](unsigned d, unsigned s) { return d ^ s; });  // SRCINVERT
    case 0x00330008: return each([](unsigned, unsigned s) { return 255U - s; });  // NOTSRCCOPY
    default: return source;                                                        // SRCCOPY and the rest
  }
}

// A bitmap record's picture is drawn scaled, so all of it is decoded: within
// the work limit (colour and alpha), or the metafile is refused.
void check_dib_work(const DibHeader& header) {
  // Widening the first factor keeps the product in 64 bits; 1000 by 500 pixels count as 2,000,000
  // bytes.
  check_picture_work(std::int64_t{header.width} * header.height * 4);
}

}  // namespace

std::optional<DibPicture> read_dib(Bytes info, Bytes bits) {
  std::optional<DibHeader> header;
  try {
    header = read_dib_header(info);
  } catch (const PictureError&) {
    return std::nullopt;
  }
  // This sits outside both try blocks on purpose: passing the work limit must reach the caller as
  // a PictureError, while a damaged header or damaged bits only give nullopt.
  check_dib_work(*header);
  try {
    return decode_dib(*header, bits);
  } catch (const PictureError&) {
    return std::nullopt;
  }
}

std::optional<DibPicture> read_packed_dib(Bytes dib) {
  std::optional<DibHeader> header;
  try {
    header = read_dib_header(dib);
  } catch (const PictureError&) {
    return std::nullopt;
  }
  check_dib_work(*header);
  try {
    // The bits follow the header information directly. The min keeps subspan within its
    // precondition: a header size beyond the data leaves an empty run of bits.
    return decode_dib(*header, dib.subspan(std::min(header->info_size, dib.size())));
  } catch (const PictureError&) {
    return std::nullopt;
  }
}

// Applies the world transform, then the page mapping, then the scale to bitmap pixels. With an
// identity world, window origin 100, window extent 1000, viewport origin 0 and extent 500 in mode
// 8, x = 300 becomes (300 - 100) * 0.5 = 100 device units, then scale_x_ and offset_x_ apply. A
// zero window extent makes the result non-finite, which is why rectangle and blit test their
// corners.
Point Player::map(double x, double y) const noexcept {
  const auto& w = dc.world;
  const double px = x * w[0] + y * w[2] + w[4];
  const double py = x * w[1] + y * w[3] + w[5];
  double sx = 1, sy = 1;
  page_scale(sx, sy);
  const double dx = dc.viewport_org_x + (px - dc.window_org_x) * sx;
  const double dy = dc.viewport_org_y + (py - dc.window_org_y) * sy;
  return {dx * scale_x_ + offset_x_, dy * scale_y_ + offset_y_};
}

// Only the x direction is measured, so a pen is equally wide both ways. The absolute value is
// needed because mirrored extents make the scale negative. Width 4 at a total scale of 0.5 gives 2
// pixels; width 1 would give 0.5 and is raised to 1.
double Player::map_width(double width) const noexcept {
  if (width <= 0) return 1;
  double sx = 1, sy = 1;
  page_scale(sx, sy);
  const double w = std::hypot(dc.world[0], dc.world[1]);
  const double pixels = width * w * std::fabs(sx * scale_x_);
  return std::isfinite(pixels) ? std::clamp(pixels, 1.0, 1e5) : 1;
}

void Player::create(std::size_t index, const MetafileObject& object) {
  if (index >= kMaxObjects) return;
  // Growing to the index leaves any slots skipped over with the kind empty, so select ignores them
  // and create_next may fill them.
  if (index >= objects_.size()) objects_.resize(index + 1);
  objects_[index] = object;
}

void Player::create_next(const MetafileObject& object, std::size_t table_size) {
  std::size_t index = 0;
  while (index < objects_.size() && objects_[index].kind != MetafileObject::Kind::empty) ++index;
  // Every slot passed over is charged, even when the table turns out to be full. With a pen in
  // slot 0 and slot 1 free, the search costs 1 and the object goes into slot 1.
  if (!canvas_.spend(static_cast<std::int64_t>(index)) || index >= table_size) return;
  create(index, object);
}

void Player::select(std::size_t index) {
  if (index >= objects_.size()) return;
  // The pen or brush is copied into the device context, so removing or replacing the object later
  // does not change what is drawn with. Empty slots and other kinds select nothing.
  const MetafileObject& o = objects_[index];
  if (o.kind == MetafileObject::Kind::pen) dc.pen = o.pen;
  if (o.kind == MetafileObject::Kind::brush) dc.brush = o.brush;
}

void Player::select_stock(std::uint32_t stock) {
  static constexpr std::uint8_t kGreys[5] = {255, 192, 128, 64, 0};
  if (stock <= 4) dc.brush = {true, {kGreys[stock], kGreys[stock], kGreys[stock]}};
  // Only visibility is cleared here and for stock 8; the next selected brush or pen brings its own
  // flag.
  if (stock == 5) dc.brush.visible = false;
  if (stock == 6) dc.pen = {true, kWhite, 0};
  if (stock == 7) dc.pen = {true, kBlack, 0};
  if (stock == 8) dc.pen.visible = false;
}

void Player::remove(std::size_t index) {
  // The slot is emptied, not erased, so the indices of later objects stay valid.
  if (index < objects_.size()) objects_[index] = MetafileObject{};
}

void Player::save() {
  if (saved_.size() < kMaxSavedStates) saved_.push_back(dc);
}

void Player::restore(std::int64_t which) {
  const std::int64_t size = static_cast<std::int64_t>(saved_.size());
  // With three states saved, -1 gives index 2 and 1 gives index 0; 0 and -4 both give -1 and are
  // refused below.
  const std::int64_t target = which < 0 ? size + which : which - 1;
  if (target < 0 || target >= size) return;
  dc = saved_[static_cast<std::size_t>(target)];
  // Drops the restored state and those saved after it. The copy into dc has to come first, since
  // this destroys its source.
  saved_.resize(static_cast<std::size_t>(target));
}

void Player::begin_path() {
  in_path_ = true;
  path_.clear();
}

void Player::end_path() {
  close_figure();
  in_path_ = false;
}

void Player::abort_path() {
  in_path_ = false;
  path_.clear();
  path_closed_.clear();
}

void Player::close_figure() {
  if (!path_.empty() && !path_.back().empty() && path_closed_.size() == path_.size()) path_closed_.back() = true;
}

void Player::draw_path(bool fill_it, bool stroke_it) {
  // All figures go to one fill call, so the fill mode decides how overlapping ones combine, for
  // example as holes. The fill comes before the strokes so that the outlines lie on top. The
  // points are already in pixels; only the pen width is mapped now.
  if (fill_it && dc.brush.visible) canvas_.fill(path_, dc.brush.color, dc.fill_mode);
  if (stroke_it && dc.pen.visible)
    for (std::size_t i = 0; i < path_.size(); ++i)
      canvas_.stroke(path_[i], path_closed_[i], map_width(dc.pen.width), dc.pen.color);
  // Drawing uses the path up: another draw without new recording finds no figures.
  abort_path();
}

void Player::move_to(double x, double y) {
  // The position stays logical, so a mapping changed before the next line applies to its start as
  // well; the figure started below is mapped at once.
  dc.position = {x, y};
  if (in_path_) start_figure();
}

void Player::line_to(std::span<const Point> points) {
  if (points.empty()) return;
  Ring ring{map(dc.position.x, dc.position.y)};
  for (const Point& p : points) ring.push_back(map(p.x, p.y));
  // The position moves even when the pen is invisible or a path is being recorded.
  dc.position = points.back();
  if (in_path_) {
    // A path may begin with a line and no move; the figure then starts at the current position,
    // and back() below has a ring to refer to. Only the points after that position are appended.
    if (path_.empty()) start_figure(ring.front());
    path_.back().insert(path_.back().end(), ring.begin() + 1, ring.end());
    return;
  }
  if (dc.pen.visible) canvas_.stroke(ring, false, map_width(dc.pen.width), dc.pen.color);
}

void Player::bezier_to(std::span<const Point> points) {
  std::vector<Point> flat;
  Point from = dc.position;
  // Incomplete segments are dropped: 7 points give two curves and the last point is ignored.
  // Writing the test as i + 2 also avoids unsigned wraparound with fewer than two points.
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    const Point c1 = points[i], c2 = points[i + 1], to = points[i + 2];
    constexpr int kSteps = 16;
    // Starts at 1 because the segment's start is already the current position or the previous end;
    // step 16 has t = 1 and lands exactly on the end point. For x values 0, 0, 8, 8, step 8 gives
    // 3 + 1 = 4.
    for (int s = 1; s <= kSteps; ++s) {
      const double t = static_cast<double>(s) / kSteps, u = 1 - t;
      flat.push_back({u * u * u * from.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x,
                      u * u * u * from.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y});
    }
    from = to;
  }
  // The curve is flattened in logical coordinates and mapped here, which is equivalent because the
  // mapping is affine. With no complete segment the list is empty and the position stays.
  line_to(flat);
}

void Player::polyline(std::span<const Point> points) {
  if (points.empty()) return;
  move_to(points[0].x, points[0].y);
  line_to(points.subspan(1));
}

void Player::polybezier(std::span<const Point> points) {
  if (points.empty()) return;
  const Point saved = dc.position;
  move_to(points[0].x, points[0].y);
  bezier_to(points.subspan(1));
  if (!in_path_) dc.position = saved;
}

void Player::polygons(const std::vector<std::vector<Point>>& rings) {
  std::vector<Ring> device;
  for (const auto& ring : rings) {
    if (ring.empty()) continue;
    Ring d;
    for (const Point& p : ring) d.push_back(map(p.x, p.y));
    device.push_back(std::move(d));
  }
  // Recorded rings are marked closed at once, and the current position is left alone. Brush and
  // pen are not consulted until draw_path.
  if (in_path_) {
    for (Ring& d : device) {
      path_.push_back(std::move(d));
      path_closed_.push_back(true);
    }
    return;
  }
  if (dc.brush.visible) canvas_.fill(device, dc.brush.color, dc.fill_mode);
  if (dc.pen.visible)
    for (const Ring& d : device) canvas_.stroke(d, true, map_width(dc.pen.width), dc.pen.color);
}

void Player::polyline_outline(std::span<const Point> points) {
  const Point saved = dc.position;
  polyline(points);
  if (!in_path_) dc.position = saved;
}

void Player::rectangle(double left, double top, double right, double bottom) {
  const Point a = map(left, top), b = map(right, bottom);
  if (!Canvas::finite(a) || !Canvas::finite(b)) return;
  // Sorting the corners handles mirrored mappings and records whose edges are given in reverse.
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  if (in_path_) {
    path_.push_back(Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    path_closed_.push_back(true);
    return;
  }
  if (dc.brush.visible)
    canvas_.fill({Ring{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, dc.brush.color, FillMode::alternate);
  // The half-pixel inset puts the outline on pixel centres: edges at 10 and 20 fill pixels 10 to
  // 19 and stroke at 10.5 and 19.5. Below one pixel the inset edges would cross, so only the fill
  // is drawn.
  if (dc.pen.visible && x1 - x0 >= 1 && y1 - y0 >= 1)
    canvas_.stroke(Ring{{x0 + 0.5, y0 + 0.5}, {x1 - 0.5, y0 + 0.5}, {x1 - 0.5, y1 - 0.5}, {x0 + 0.5, y1 - 0.5}}, true,
                   map_width(dc.pen.width), dc.pen.color);
}

void Player::ellipse(double left, double top, double right, double bottom) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
  std::vector<Point> ring;
  constexpr int kPoints = 128;
  // The points are logical, so polygons applies the full mapping, including rotation, and handles
  // paths, brush and pen. The first point is not repeated because the ring is closed there.
  for (int i = 0; i < kPoints; ++i)
    ring.push_back({cx + rx * std::cos(2 * kPi * i / kPoints), cy + ry * std::sin(2 * kPi * i / kPoints)});
  polygons({ring});
}

void Player::pixel(double x, double y, RgbColor color) { canvas_.put(map(x, y), color); }

void Player::blit(const DibPicture* dib, double x, double y, double cx, double cy, double sx, double sy,
                  double scx, double scy, std::uint32_t rop) {
  const Point a = map(x, y), b = map(x + cx, y + cy);
  // A zero extent would divide by zero when u and v are computed.
  if (!Canvas::finite(a) || !Canvas::finite(b) || a.x == b.x || a.y == b.y) return;
  // A pixel is covered when its centre lies inside the half-open range: edges 2.3 and 5.7 give 2
  // up to but not including 6, so adjoining pictures neither overlap nor leave a gap.
  const int px0 = Canvas::clamp_pixel(std::ceil(std::min(a.x, b.x) - 0.5), canvas_.width());
  const int px1 = Canvas::clamp_pixel(std::ceil(std::max(a.x, b.x) - 0.5), canvas_.width());
  const int py0 = Canvas::clamp_pixel(std::ceil(std::min(a.y, b.y) - 0.5), canvas_.height());
  const int py1 = Canvas::clamp_pixel(std::ceil(std::max(a.y, b.y) - 0.5), canvas_.height());
  // The whole area is paid for before any pixel is touched, so a blit beyond the budget draws
  // nothing.
  if (!canvas_.spend(static_cast<std::int64_t>(px1 - px0) * (py1 - py0))) return;
  RgbBitmap& out = canvas_.bitmap();
  for (int py = py0; py < py1; ++py) {
    // Measured from a to b unsorted, so a mirrored destination rectangle also mirrors the picture.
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
        // Takes the nearest source pixel. Two source columns over four pixels from 0: pixel 1 has
        // u = 0.375 and reads column 0, pixel 2 has u = 0.625 and reads column 1.
        const double fx = std::floor(sx + u * scx), fy = std::floor(sy + v * scy);
        // The negated test also rejects NaN, before the casts to int. Pixels outside the source
        // keep what was there.
        if (!(fx >= 0 && fy >= 0 && fx < dib->color.width() && fy < dib->color.height())) continue;
        c = combine(out.pixel(px, py), dib->color.pixel(static_cast<int>(fx), static_cast<int>(fy)), rop);
      }
      out.set_pixel(px, py, c);
    }
  }
}

void Player::page_scale(double& sx, double& sy) const noexcept {
  switch (dc.map_mode) {
    case 7:  // MM_ISOTROPIC
    case 8:  // MM_ANISOTROPIC
      // Extents of opposite sign give a negative scale, which flips the axis.
      sx = dc.viewport_ext_x / dc.window_ext_x;
      sy = dc.viewport_ext_y / dc.window_ext_y;
      return;
    case 2: fixed(0.1, sx, sy); return;      // MM_LOMETRIC
    case 3: fixed(0.01, sx, sy); return;     // MM_HIMETRIC
    case 4: fixed(0.254, sx, sy); return;    // MM_LOENGLISH
    case 5: fixed(0.0254, sx, sy); return;   // MM_HIENGLISH
    case 6: fixed(25.4 / 1440, sx, sy); return;  // MM_TWIPS
    // Only the scale is 1 here; map still applies the window and viewport origins.
    default: sx = sy = 1;
  }
}

void Player::fixed(double mm, double& sx, double& sy) const noexcept {
  sx = mm / device_mm_x_;
  // Logical y runs upwards in these modes and device y downwards, hence the sign. A 0.1 mm unit on
  // a device with 0.25 mm units scales by 0.4 in x and -0.4 in y.
  sy = -mm / device_mm_y_;
}

void Player::start_figure(std::optional<Point> at) {
  // A point passed in is already in pixels and must not be mapped again; without one, the logical
  // position is mapped.
  path_.push_back(Ring{at ? *at : map(dc.position.x, dc.position.y)});
  path_closed_.push_back(false);
}

}  // namespace nimbra::picture::metafile
