// WMF records: the placeable header's bounding box as the window onto the
// picture, the object table filled lowest slot first, and the drawing,
// mapping and bitmap records the player knows; other records are skipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/metafile_records.h"

namespace nimbra::picture::metafile {

using platform::RgbBitmap;
namespace {

// Reads `count` points of two signed 16-bit values, x first. It is all or nothing: if one byte is
// missing the result is empty, so a caller can tell a cut list by comparing sizes.
std::vector<Point> wmf_points(Bytes r, std::size_t at, std::size_t count) {
  std::vector<Point> points;
  if (!has_bytes(r, at, count * 4)) return points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) points.push_back({double(sle16(r, at + i * 4)), double(sle16(r, at + i * 4 + 2))});
  return points;
}

// Plays one record. `r` starts at the record's own header, 4 bytes of size and 2 of function, so
// parameters begin at byte 6. WMF stores them last argument first, which is why y is read before x
// and bottom before top. A parameter beyond the record's end reads as 0.
void play_wmf_record(Player& p, std::uint16_t function, Bytes r, std::size_t objects) {
  auto s16 = [&](std::size_t at) -> double { return has_bytes(r, at, 2) ? sle16(r, at) : 0; };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return has_bytes(r, at, 4) ? le32(r, at) : 0; };
  const std::size_t words = r.size() / 2;
  switch (function) {
    case 0x020B: p.dc.window_org_y = s16(6), p.dc.window_org_x = s16(8); break;
    case 0x020C: p.dc.window_ext_y = s16(6), p.dc.window_ext_x = s16(8); break;
    // The viewport is where the picture is placed (our bitmap): the file's
    // own viewport records, made for its device, are not followed.
    case 0x0106: p.dc.fill_mode = s16(6) == 2 ? FillMode::winding : FillMode::alternate; break;
    case 0x02FA: {  // CREATEPENINDIRECT
      MetafileObject o;
      o.kind = MetafileObject::Kind::pen;
      // The width is stored as an x, y pair of which x is used, so the colour follows at 12, not
      // at 10.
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
      // These objects are not drawn with, but must still take a slot, because later records select
      // by slot number. With a font in slot 0 and a pen in slot 1, leaving out the font would put
      // the pen in slot 0.
      o.kind = MetafileObject::Kind::other;
      p.create_next(o, objects);
      break;
    }
    // A missing index becomes kMaxObjects rather than 0, so that a cut record does not select the
    // object in slot 0.
    case 0x012D: p.select(has_bytes(r, 6, 2) ? le16(r, 6) : kMaxObjects); break;
    case 0x01F0: p.remove(has_bytes(r, 6, 2) ? le16(r, 6) : kMaxObjects); break;
    case 0x001E: p.save(); break;
    case 0x0127: p.restore(static_cast<std::int64_t>(s16(6))); break;
    // Three header words and four parameters make 7 words; a shorter record is skipped rather than
    // drawn with zeros for its missing corners.
    case 0x041B: if (words >= 7) p.rectangle(s16(12), s16(10), s16(8), s16(6)); break;
    // The corner sizes at 6 and 8 are not read: a rounded rectangle is drawn with square corners.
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
      // Covers the whole table of counts, so the loop reads them without a check of its own.
      if (!has_bytes(r, 8, polys * 2)) break;
      std::vector<std::vector<Point>> rings;
      // The points follow the counts: 2 polygons of 3 and 4 points start at bytes 12 and 24 and
      // end at 40.
      std::size_t at = 8 + polys * 2;
      for (std::size_t i = 0; i < polys; ++i) {
        const std::size_t count = le16(r, 8 + i * 2);
        auto points = wmf_points(r, at, count);
        // A ring cut short ends the list, and the rings before it are still drawn. They go to the
        // player in one call so that the fill mode applies to them together.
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
      // `ys` counts from the bottom row, the blit from the top: in a bitmap 100 high, ys = 10 and
      // src_h = 30 give top = 60, so rows 60 to 89 are used.
      const double top = picture->color.height() - ys - src_h;
      p.blit(&*picture, s16(26), s16(24), s16(22), s16(20), xs, top, src_w, src_h, u32(6));
      break;
    }
    case 0x0B41:    // DIBSTRETCHBLT
    case 0x0940: {  // DIBBITBLT
      const bool stretch = function == 0x0B41;
      // The function's high byte counts the parameter words: 0x0B41 gives 11 + 3 = 14 words,
      // 0x0940 gives 9 + 3 = 12. A record of exactly that length carries no bitmap.
      const std::size_t plain_words = (function >> 8) + 3u;  // the form without a bitmap
      if (words == plain_words) {
        // This form has one unused word before the destination, so its fields lie 2 bytes further
        // on than in the form with a bitmap.
        const std::size_t b = stretch ? 20 : 16;
        p.blit(nullptr, s16(b + 6), s16(b + 4), s16(b + 2), s16(b), 0, 0, 0, 0, u32(6));
        break;
      }
      const std::size_t dib_at = stretch ? 26 : 22;
      if (r.size() <= dib_at) break;
      const auto picture = read_packed_dib(r.subspan(dib_at));
      if (!picture) break;
      // The stretching form has a source size of its own; the other passes the destination's width
      // and height for both.
      if (stretch)
        p.blit(&*picture, s16(24), s16(22), s16(20), s16(18), s16(16), s16(14), s16(12), s16(10), u32(6));
      else
        p.blit(&*picture, s16(20), s16(18), s16(16), s16(14), s16(12), s16(10), s16(16), s16(14), u32(6));
      break;
    }
    default: break;
  }
}

}  // namespace

// Checks the headers, sizes the bitmap from the bounding box and then plays the records one after
// another into it.
RgbBitmap decode_wmf(Bytes bytes, PictureWindow window) {
  // Placeable header: key, handle, bounding box (left, top, right, bottom),
  // units per inch, reserved, checksum; then the 18-byte metafile header.
  if (!has_bytes(bytes, 0, 40)) throw PictureError("Metafile cut short");
  const double left = sle16(bytes, 6), top = sle16(bytes, 8), right = sle16(bytes, 10), bottom = sle16(bytes, 12);
  double inch = le16(bytes, 14);
  // Avoids a division by zero in the size below.
  if (inch == 0) inch = 1440;
  const std::uint16_t type = le16(bytes, 22), header_words = le16(bytes, 24);
  if ((type != 1 && type != 2) || header_words != 9) throw PictureError("Metafile header not valid");
  // A box 2880 units wide at 1440 units per inch gives 2880 * 96 / 1440 = 192 pixels.
  const std::int64_t width = std::llround(std::fabs(right - left) * 96 / inch);
  const std::int64_t height = std::llround(std::fabs(bottom - top) * 96 / inch);
  // Tests the box, not the rounded size: a box that is merely tiny rounds to 0 pixels and is
  // raised to 1 below.
  if (right == left || bottom == top) throw PictureError("Metafile has no size");
  const auto natural_width = static_cast<int>(std::max<std::int64_t>(width, 1));
  const auto natural_height = static_cast<int>(std::max<std::int64_t>(height, 1));
  check_picture_size(natural_width, natural_height);
  // The bitmap is cut to the window, but the player gets the natural size, so the scale does not
  // depend on the window.
  RgbBitmap bitmap(std::clamp(window.width, 0, natural_width), std::clamp(window.height, 0, natural_height));

  // The bounding box is the window; the picture is the viewport.
  Player player(bitmap, natural_width, natural_height, 1, 1, 0, 0, 25.4 / 96, 25.4 / 96);
  player.dc.map_mode = 8;
  player.dc.window_org_x = left;
  player.dc.window_org_y = top;
  // The extents keep their sign although the size came from magnitudes, so a box with right < left
  // keeps its direction.
  player.dc.window_ext_x = right - left;
  player.dc.window_ext_y = bottom - top;
  player.dc.viewport_ext_x = natural_width;
  player.dc.viewport_ext_y = natural_height;

  const std::size_t objects = le16(bytes, 22 + 10);
  std::size_t at = 22 + 18;
  while (has_bytes(bytes, at, 6) && !player.exhausted()) {
    // Sizes are in 16-bit words; 64 bits keep the doubling of a large damaged value from wrapping
    // to a small one.
    const std::uint64_t size = std::uint64_t{le32(bytes, at)} * 2;
    const std::uint16_t function = le16(bytes, at + 4);
    // Function 0 ends the file. A size below 6 could not hold the record's header, and 0 would
    // never advance. A damaged size ends the loop without a throw, so what was drawn before it is
    // returned.
    if (function == 0 || size < 6 || size > bytes.size() - at) break;
    play_wmf_record(player, function, bytes.subspan(at, static_cast<std::size_t>(size)), objects);
    at += static_cast<std::size_t>(size);
  }
  return bitmap;
}

}  // namespace nimbra::picture::metafile
