// The metafile player's drawing state: the pen, brush and fill mode of the
// device context, the object table, saved states, the window, viewport and
// world mappings, and the path being recorded. The WMF and EMF records call
// it in logical coordinates; it maps them to pixels and draws on a Canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/dib_reader.h"
#include "picture/metafile_rasteriser.h"
#include "platform/rgb_bitmap.h"

namespace nimbra::picture::metafile {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::size_t kMaxObjects = 65536;
inline constexpr std::size_t kMaxSavedStates = 1024;

// A COLORREF: red in the low byte.
inline platform::RgbColor color_ref(std::uint32_t value) noexcept {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16)};
}

struct Pen {
  bool visible = true;
  platform::RgbColor color = platform::kBlack;
  double width = 0;  // logical units; 0 draws one pixel
};
struct Brush {
  bool visible = true;
  platform::RgbColor color = platform::kWhite;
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
  FillMode fill_mode = FillMode::alternate;
  int map_mode = 1;  // MM_TEXT
  double window_org_x = 0, window_org_y = 0, window_ext_x = 1, window_ext_y = 1;
  double viewport_org_x = 0, viewport_org_y = 0, viewport_ext_x = 1, viewport_ext_y = 1;
  std::array<double, 6> world{1, 0, 0, 1, 0, 0};  // eM11 eM12 eM21 eM22 eDx eDy
  Point position;                                 // logical
};

class Player {
 public:
  // Device units become pixels by `device_scale` and `device_x`, `device_y`;
  // one device unit is `millimetres_per_unit` (for the fixed map modes).
  Player(platform::RgbBitmap& bitmap, int extent_width, int extent_height, double device_scale_x,
         double device_scale_y, double device_x, double device_y, double millimetres_per_unit_x,
         double millimetres_per_unit_y)
      : canvas_(bitmap, extent_width, extent_height),
        scale_x_(device_scale_x),
        scale_y_(device_scale_y),
        offset_x_(device_x),
        offset_y_(device_y),
        device_mm_x_(millimetres_per_unit_x),
        device_mm_y_(millimetres_per_unit_y) {}

  DcState dc;

  // --- mapping ---
  Point map(double x, double y) const noexcept;
  // A pen width in logical units as pixels, at least one.
  double map_width(double width) const noexcept;

  // --- objects ---
  void create(std::size_t index, const MetafileObject& object);
  // WMF objects take the lowest free slot of a table of the header's size;
  // the search is paid for from the work budget.
  void create_next(const MetafileObject& object, std::size_t table_size);
  void select(std::size_t index);
  void select_stock(std::uint32_t stock);
  void remove(std::size_t index);
  void save();
  // `which` < 0: that many states back; otherwise the `which`-th saved, from 1.
  void restore(std::int64_t which);

  // --- paths (EMF): kept in device coordinates, fixed when recorded ---
  void begin_path();
  void end_path();
  void abort_path();
  void close_figure();
  void draw_path(bool fill_it, bool stroke_it);

  // --- drawing in logical coordinates ---
  void move_to(double x, double y);
  void line_to(std::span<const Point> points);
  // Cubic Bezier segments from the current position: three points each.
  void bezier_to(std::span<const Point> points);
  void polyline(std::span<const Point> points);
  void polybezier(std::span<const Point> points);
  void polygons(const std::vector<std::vector<Point>>& rings);
  // A polyline that leaves the current position where it was.
  void polyline_outline(std::span<const Point> points);
  // Metafile rectangles fill up to, not including, the right and bottom edges;
  // the outline runs along the outermost pixels inside.
  void rectangle(double left, double top, double right, double bottom);
  void ellipse(double left, double top, double right, double bottom);
  void pixel(double x, double y, platform::RgbColor color);
  // A DIB (or a pattern fill when `dib` is null) onto the logical rectangle.
  void blit(const DibPicture* dib, double x, double y, double cx, double cy, double sx, double sy, double scx,
            double scy, std::uint32_t rop);

  // True once the work budget is spent: the record walk stops.
  bool exhausted() noexcept { return !canvas_.spend(0); }

 private:
  void page_scale(double& sx, double& sy) const noexcept;
  // Fixed modes: `mm` millimetres a unit, y upwards.
  void fixed(double mm, double& sx, double& sy) const noexcept;
  void start_figure(std::optional<Point> at = std::nullopt);

  Canvas canvas_;
  double scale_x_, scale_y_, offset_x_, offset_y_;
  double device_mm_x_, device_mm_y_;  // millimetres of one device unit
  std::vector<MetafileObject> objects_;
  std::vector<DcState> saved_;
  bool in_path_ = false;
  std::vector<Ring> path_;
  std::vector<bool> path_closed_;
};

// The picture of a bitmap record (a BITMAPINFO and its bits apart, or packed
// in one run of bytes); nullopt when it is damaged, so that the record draws
// nothing. Throws PictureError when decoding it would pass the work limit.
std::optional<DibPicture> read_dib(Bytes info, Bytes bits);
std::optional<DibPicture> read_packed_dib(Bytes dib);

}  // namespace nimbra::picture::metafile
