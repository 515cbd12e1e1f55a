// EMF records: the frame (or the bounds) as the picture's size, objects at
// the indices the records give, paths, the world transform, and the drawing,
// mapping and bitmap records the player knows; other records are skipped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/metafile_records.h"

namespace nimbra::picture::metafile {

using platform::RgbBitmap;
namespace {

// 96 pixels to the inch, 25.4 millimetres to the inch.
constexpr double kPixelsPerMm = 96.0 / 25.4;

// Points are row vectors: x becomes x * m[0] + y * m[2] + m[4], and y becomes x * m[1] + y * m[3]
// + m[5]. The offset of a therefore passes through b before b's own offset is added.
std::array<double, 6> multiply(const std::array<double, 6>& a, const std::array<double, 6>& b) noexcept {
  // a applied first, then b.
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

// Gives all count points or none. The division bounds count first, so that count * each cannot
// overflow in the range check.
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

// Copies the bit pattern of an IEEE float. Nothing is checked here: the caller must know that four
// bytes lie at `at`.
double emf_float(Bytes r, std::size_t at) {
  const std::uint32_t bits = le32(r, at);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

// Offsets count from the start of the record, whose type and size fill the first 8 bytes. A field
// outside the record reads as zero, so a short record is mostly played with zeros instead of being
// refused.
void play_emf_record(Player& p, std::uint32_t type, Bytes r) {
  auto s32 = [&](std::size_t at) -> double { return has_bytes(r, at, 4) ? sle32(r, at) : 0; };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return has_bytes(r, at, 4) ? le32(r, at) : 0; };
  switch (type) {
    case 9: p.dc.window_ext_x = s32(8), p.dc.window_ext_y = s32(12); break;
    case 10: p.dc.window_org_x = s32(8), p.dc.window_org_y = s32(12); break;
    case 11: p.dc.viewport_ext_x = s32(8), p.dc.viewport_ext_y = s32(12); break;
    case 12: p.dc.viewport_org_x = s32(8), p.dc.viewport_org_y = s32(12); break;
    case 17: p.dc.map_mode = static_cast<int>(u32(8)); break;
    // Mode 2 is the winding rule; other values fall back to alternate.
    case 19: p.dc.fill_mode = u32(8) == 2 ? FillMode::winding : FillMode::alternate; break;
    case 27: p.move_to(s32(8), s32(12)); break;
    case 54: {
      const Point to{s32(8), s32(12)};
      p.line_to(std::span(&to, 1));
      break;
    }
    case 15: p.pixel(s32(8), s32(12), color_ref(u32(16))); break;  // SETPIXELV
    case 33: p.save(); break;
    // The level is signed: a negative one counts back from the current state, so -1 is the latest
    // save.
    case 34: p.restore(static_cast<std::int32_t>(u32(8))); break;
    case 35:  // SETWORLDTRANSFORM
    case 36: {  // MODIFYWORLDTRANSFORM
      // Six floats of 4 bytes, checked together because emf_float does not check.
      if (!has_bytes(r, 8, 24)) break;
      const std::array<double, 6> x{emf_float(r, 8),  emf_float(r, 12), emf_float(r, 16),
                                    emf_float(r, 20), emf_float(r, 24), emf_float(r, 28)};
      // Setting the transform is handled as mode 4, which replaces it. Mode 1 resets to identity,
      // mode 2 applies the record's matrix before the current one, and mode 3 applies it after.
      const std::uint32_t mode = type == 35 ? 4 : u32(32);
      if (mode == 1) p.dc.world = {1, 0, 0, 1, 0, 0};
      if (mode == 2) p.dc.world = multiply(x, p.dc.world);
      if (mode == 3) p.dc.world = multiply(p.dc.world, x);
      if (mode == 4) p.dc.world = x;
      break;
    }
    case 37: {  // SELECTOBJECT
      const std::uint32_t index = u32(8);
      // The top bit marks a stock object and the rest is its number: 0x80000007 selects stock
      // object 7.
      if (index & 0x80000000U) p.select_stock(index & 0x7FFFFFFFU);
      else p.select(index);
      break;
    }
    case 38: {  // CREATEPEN: index, style, width (x, y), colour
      MetafileObject o;
      o.kind = MetafileObject::Kind::pen;
      // Style 5 in the low four bits is the null pen, which draws nothing. Only the x part of the
      // width is used.
      o.pen = {(u32(12) & 15) != 5, color_ref(u32(24)), std::fabs(s32(16))};
      p.create(u32(8), o);
      break;
    }
    case 95: {  // EXTCREATEPEN: index, bitmap offsets, style, width, brush style, colour
      MetafileObject o;
      o.kind = MetafileObject::Kind::pen;
      const std::uint32_t style = u32(28);
      const bool geometric = (style & 0x00010000U) != 0;
      // Only a geometric pen has a width in logical units; a cosmetic one is passed on with width
      // 0. Brush style 1 is hollow, so such a pen draws nothing either.
      o.pen = {(style & 15) != 5 && u32(36) != 1, color_ref(u32(40)), geometric ? std::fabs(s32(32)) : 0};
      p.create(u32(8), o);
      break;
    }
    case 39: {  // CREATEBRUSHINDIRECT: index, style, colour, hatch
      MetafileObject o;
      o.kind = MetafileObject::Kind::brush;
      const std::uint32_t style = u32(12);
      // Solid (0) and hatched (2) brushes both paint; the hatch pattern is not read, so a hatched
      // brush is reduced to its colour.
      o.brush = {style == 0 || style == 2, color_ref(u32(16))};
      p.create(u32(8), o);
      break;
    }
    case 49: case 82: case 93: case 94: case 99: {  // palettes, fonts, pattern brushes, colour spaces
      // Nothing more is read from these, but they are still created so that their index stands for
      // them.
      MetafileObject o;
      o.kind = MetafileObject::Kind::other;
      p.create(u32(8), o);
      break;
    }
    case 40: p.remove(u32(8)); break;
    case 42: p.ellipse(s32(8), s32(12), s32(16), s32(20)); break;
    // Type 44 is a rounded rectangle; its corner size is not read, so it is drawn with square
    // corners.
    case 43:
    case 44: p.rectangle(s32(8), s32(12), s32(16), s32(20)); break;
    case 2: case 3: case 4: case 5: case 6:                  // POLYBEZIER POLYGON POLYLINE POLYBEZIERTO POLYLINETO
    case 85: case 86: case 87: case 88: case 89: {          // ... with 16-bit points
      const bool small = type >= 85;
      const auto points = emf_points(r, 28, u32(24), small);
      // Subtracting 83 maps the 16-bit types 85 to 89 onto 2 to 6, so 86 is handled as polygon 3.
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
      // The point counts of the parts start at 32 and the points follow them: with 3 parts the
      // points begin at 44.
      const std::uint32_t polys = u32(24), total = u32(28);
      if (polys > r.size() / 4 || !has_bytes(r, 32, std::size_t{polys} * 4)) break;
      const auto points = emf_points(r, 32 + std::size_t{polys} * 4, total, small);
      // emf_points returns nothing when the array does not fit, so the whole record is dropped.
      if (points.size() != total) break;
      std::vector<std::vector<Point>> rings;
      std::size_t used = 0;
      for (std::uint32_t i = 0; i < polys; ++i) {
        const std::size_t count = le32(r, 32 + std::size_t{i} * 4);
        // used never exceeds the number of points, so the subtraction cannot wrap. A count that
        // asks for too many ends the list, and the parts before it are still drawn.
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
    // The flags are fill, then stroke.
    case 62: p.draw_path(true, false); break;
    case 63: p.draw_path(true, true); break;
    case 64: p.draw_path(false, true); break;
    case 68: p.abort_path(); break;
    case 76:    // BITBLT
    case 77:    // STRETCHBLT
    case 81: {  // STRETCHDIBITS
      const bool dibits = type == 81;
      // The position and size of the bitmap header, then of its bits, are four consecutive fields
      // at this offset.
      const std::size_t off_bmi = dibits ? 48 : 84;
      if (!has_bytes(r, off_bmi, 16)) break;
      const std::uint32_t bmi_at = u32(off_bmi), bmi_size = u32(off_bmi + 4), bits_at = u32(off_bmi + 8),
                          bits_size = u32(off_bmi + 12);
      const std::uint32_t rop = dibits ? u32(68) : u32(40);
      const double x = s32(24), y = s32(28);
      const double cx = dibits ? s32(72) : s32(32), cy = dibits ? s32(76) : s32(36);
      // Without a source bitmap the operation can involve only the brush and the destination.
      if (bmi_size == 0) {
        p.blit(nullptr, x, y, cx, cy, 0, 0, 0, 0, rop);
        break;
      }
      if (!has_bytes(r, bmi_at, bmi_size) || !has_bytes(r, bits_at, bits_size)) break;
      const auto picture = read_dib(r.subspan(bmi_at, bmi_size), r.subspan(bits_at, bits_size));
      if (!picture) break;
      if (dibits) {
        const double src_w = s32(40), src_h = s32(44);
        // This record counts source rows from the bottom: for a bitmap 100 rows high, y 10 and
        // height 20 give a top of 70.
        const double top = picture->color.height() - s32(36) - src_h;  // bottom-up source origin
        p.blit(&*picture, x, y, cx, cy, s32(32), top, src_w, src_h, rop);
      } else {
        // A plain BITBLT has no source size of its own, so the destination size serves for both.
        const double src_w = type == 77 ? s32(100) : cx, src_h = type == 77 ? s32(104) : cy;
        p.blit(&*picture, x, y, cx, cy, s32(44), s32(48), src_w, src_h, rop);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

RgbBitmap decode_emf(Bytes bytes, PictureWindow window) {
  // 88 bytes cover the fixed header fields read below without further checks.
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
  // A frame 2540 units wide is 25.4 mm, so 96 pixels. The scale takes device pixels to output
  // pixels: at 0.254 mm each, one becomes 0.96. The offsets move the frame's corner to the origin.
  if (fr > fl && fb > ft) {
    width = std::llround((fr - fl) / 100 * kPixelsPerMm);
    height = std::llround((fb - ft) / 100 * kPixelsPerMm);
    scale_x = unit_x * kPixelsPerMm;
    scale_y = unit_y * kPixelsPerMm;
    offset_x = -fl / 100 * kPixelsPerMm;
    offset_y = -ft / 100 * kPixelsPerMm;
  } else if (br >= bl && bb >= bt) {
    // The bounds include both edges: 0 to 99 is 100 pixels.
    width = static_cast<std::int64_t>(br - bl) + 1;
    height = static_cast<std::int64_t>(bb - bt) + 1;
    offset_x = -bl;
    offset_y = -bt;
  } else {
    throw PictureError("Metafile has no size");
  }
  // A very thin frame can round to 0 pixels.
  width = std::max<std::int64_t>(width, 1);
  height = std::max<std::int64_t>(height, 1);
  check_picture_size(width, height);
  RgbBitmap bitmap(static_cast<int>(std::min<std::int64_t>(width, std::max(window.width, 0))),
                   static_cast<int>(std::min<std::int64_t>(height, std::max(window.height, 0))));
  // The player gets the full size, not the bitmap's, so a smaller window crops the picture without
  // scaling it.
  Player player(bitmap, static_cast<int>(width), static_cast<int>(height), scale_x, scale_y, offset_x, offset_y,
                unit_x, unit_y);

  std::size_t at = header_size;
  while (has_bytes(bytes, at, 8) && !player.exhausted()) {
    const std::uint32_t type = le32(bytes, at), size = le32(bytes, at + 4);
    // A size below 8 must stop the loop, since a size of 0 would never move on.
    if (type == 14 || size < 8 || size % 4 != 0 || size > bytes.size() - at) break;  // EOF or a broken record
    play_emf_record(player, type, bytes.subspan(at, size));
    at += size;
  }
  return bitmap;
}

}  // namespace nimbra::picture::metafile
