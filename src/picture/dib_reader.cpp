/*
 * Turns the header and colour table of a device-independent bitmap into a DibHeader, then its
 * pixel rows into 24-bit colour with an optional alpha plane. read_dib_header runs first and
 * refuses unsupported combinations of bit count and compression, so decode_dib relies on them
 * without testing again. Between the two calls a caller finds packed bits at info_size and may
 * still change the masks. decode_dib hands run-length data to decode_rle and unpacks the rest
 * itself, row by row, keeping only the window.
 */
#include "picture/dib_reader.h"

#include <algorithm>
#include <bit>

#include "picture/byte_reader.h"

namespace nimbra::picture {

using platform::kBlack;

using platform::RgbBitmap;
using platform::RgbColor;
namespace {

[[noreturn]] void invalid(const char* what) { throw DibError(DibError::Fault::invalid, what); }
[[noreturn]] void truncated(const char* what) { throw DibError(DibError::Fault::truncated, what); }

// One colour component through its mask, scaled to 0..255.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  // The green mask 0x03E0 gives shift 5 and max 31. A zero mask returns early, since its 32
  // trailing zeros would make the shift undefined; max then stays 0 and the channel reads as 0.
  explicit MaskChannel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;  // non-contiguous masks still scale by their highest value
  }
  std::uint8_t operator()(std::uint32_t value) const noexcept {
    if (max == 0) return 0;
    const std::uint64_t v = (value & mask) >> shift;
    // Half of max is added to round to nearest: with max 31, a value of 16 becomes (4080 + 15) /
    // 31 = 132. The product needs 64 bits because a mask may span all 32.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

}  // namespace

DibHeader read_dib_header(std::span<const std::uint8_t> info, bool icon) {
  // Only the size field is read before the size is known to be supported; the second check then
  // covers the whole header.
  if (!has_bytes(info, 0, 4)) truncated("Bitmap header cut short");
  DibHeader h;
  h.header_size = le32(info, 0);
  const std::uint32_t size = h.header_size;
  const bool core = size == 12;
  if (!(core || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124))
    invalid("Bitmap header size not valid");
  if (!has_bytes(info, 0, size)) truncated("Bitmap header cut short");

  // Held in 64 bits so that negating the lowest 32-bit height cannot overflow.
  std::int64_t width = 0, height = 0;
  unsigned planes = 0;
  if (core) {
    width = le16(info, 4);
    height = le16(info, 6);
    planes = le16(info, 8);
    h.bit_count = le16(info, 10);
  } else {
    width = sle32(info, 4);
    height = sle32(info, 8);
    planes = le16(info, 12);
    h.bit_count = le16(info, 14);
  }
  std::uint32_t colors_used = 0;
  // A header too short for these fields keeps the defaults: uncompressed, with a full colour
  // table.
  if (size >= 20) h.compression = le32(info, 16);
  if (size >= 36) colors_used = le32(info, 32);
  if (planes != 1) invalid("Bitmap planes not valid");
  if (height < 0) {
    h.top_down = true;
    height = -height;
  }
  if (icon) {
    if (h.top_down) invalid("Icon bitmap is top-down");
    // A 32-row icon stores 64 here. A stored height of 1 becomes 0 and is refused below.
    height /= 2;
  }
  if (width <= 0 || height <= 0) invalid("Bitmap has no size");
  check_picture_size(width, height);
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(height);

  const unsigned bits = h.bit_count;
  std::size_t masks_after_header = 0;
  // In OS/2 headers compression 3 means Huffman coding, not bit fields, so these sizes are kept
  // out of the mask case.
  const bool os2 = size == 16 || size == 64;
  switch (h.compression) {
    case kDibRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        invalid("Bitmap bit count not valid");
      // Without masks of its own, a 16-bit picture has five bits a colour and an unused top bit.
      if (bits == 16) h.masks = {0x7C00, 0x03E0, 0x001F, 0};
      if (bits == 24 || bits == 32) h.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
      // A large header's alpha mask gives 32-bit pictures their alpha.
      if (bits == 32 && size >= 56) h.masks[3] = le32(info, 52);
      break;
    case kDibRle8:
      if (bits != 8) invalid("Bitmap compression not valid");
      break;
    case kDibRle4:
      if (bits != 4) invalid("Bitmap compression not valid");
      break;
    case kDibBitFields:
    case kDibAlphaBitFields:
      if (os2 || (bits != 16 && bits != 32)) invalid("Bitmap compression not valid");
      // From 52 bytes on, the masks are part of the header. With a shorter one they follow it and
      // push the colour table back: a 40-byte header with three masks has its table at 52.
      if (size >= 52) {
        h.masks = {le32(info, 40), le32(info, 44), le32(info, 48), size >= 56 ? le32(info, 52) : 0};
      } else {
        masks_after_header = h.compression == kDibBitFields ? 12 : 16;
        if (!has_bytes(info, size, masks_after_header)) truncated("Bitmap masks cut short");
        h.masks = {le32(info, size), le32(info, size + 4), le32(info, size + 8),
                   masks_after_header == 16 ? le32(info, size + 12) : 0};
      }
      break;
    default:
      invalid("Bitmap compression not valid");
  }
  // decode_rle counts rows upwards from the bottom and does not look at top_down.
  if ((h.compression == kDibRle4 || h.compression == kDibRle8) && h.top_down)
    invalid("Run-length bitmap is top-down");

  // Colour table: 1, 4 and 8 bits index it; a larger one only takes room.
  const std::size_t entry = core ? 3 : 4;
  std::size_t entries = 0;
  std::size_t skipped = 0;
  if (bits <= 8) {
    const std::size_t full = std::size_t{1} << bits;
    // Zero stands for a full table, and a larger count is capped at what the bits can index: 300
    // colours at 4 bits give 16.
    entries = (colors_used == 0 || core) ? full : std::min<std::size_t>(colors_used, full);
  } else {
    skipped = colors_used;
  }
  const std::size_t table = size + masks_after_header;
  if (!has_bytes(info, table, entries * entry)) truncated("Bitmap colour table cut short");
  h.palette.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = table + i * entry;
    // Entries are stored blue, green, red.
    h.palette.push_back({info[at + 2], info[at + 1], info[at]});
  }
  h.info_size = table + entries * entry;
  // The unused table is skipped only if it fits in info; otherwise the bits are taken to start
  // right after the header and masks.
  if (skipped > 0 && has_bytes(info, h.info_size, skipped * 4)) h.info_size += skipped * 4;
  return h;
}

namespace {

// A table may hold fewer entries than the pixel bits can address, so an index past its end gives
// black.
RgbColor palette_color(const DibHeader& h, unsigned index) noexcept {
  return index < h.palette.size() ? h.palette[index] : kBlack;
}

void decode_rle(const DibHeader& h, std::span<const std::uint8_t> bits, RgbBitmap& out) {
  const bool four = h.compression == kDibRle4;
  const std::size_t n = bits.size();
  std::size_t at = 0;
  std::int64_t x = 0, row = 0;  // row 0 is the bottom row
  // Deltas and long runs can carry x and row past the picture. Such pixels are dropped, but x
  // still advances.
  auto put = [&](unsigned index) {
    if (x < h.width && row < h.height)
      out.set_pixel(static_cast<int>(x), static_cast<int>(h.height - 1 - row), palette_color(h, index));
    ++x;
  };
  while (at + 1 < n && row < h.height) {
    const unsigned count = bits[at];
    const unsigned value = bits[at + 1];
    at += 2;
    if (count > 0) {
      // In 4-bit data the two halves of value alternate, high half first: count 5 with value 0x12
      // draws 1, 2, 1, 2, 1.
      for (unsigned i = 0; i < count && x < h.width; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (at + 1 >= n) break;
      x += bits[at];
      row += bits[at + 1];
      at += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      // Five 4-bit pixels take 3 bytes and are padded to 4.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      const std::size_t padded = (bytes + 1) / 2 * 2;
      for (unsigned i = 0; i < value; ++i) {
        const std::size_t byte_at = at + (four ? i / 2 : i);
        // A run cut short keeps the pixels it has; adding padded then moves at past the end, which
        // stops the outer loop.
        if (byte_at >= n) break;
        const unsigned b = bits[byte_at];
        put(four ? ((i & 1) ? b & 15 : b >> 4) : b);
      }
      at += padded;
    }
  }
}

}  // namespace

DibPicture decode_dib(const DibHeader& h, std::span<const std::uint8_t> bits, PictureWindow window) {
  DibPicture picture;
  const int kept_width = std::clamp(window.width, 0, h.width);
  const int kept_height = std::clamp(window.height, 0, h.height);
  if (h.compression == kDibRle4 || h.compression == kDibRle8) {
    // Pixels outside the window fall off the bitmap.
    picture.color = RgbBitmap(kept_width, kept_height);
    decode_rle(h, bits, picture.color);
    return picture;
  }
  // All rows must be there before the picture is allocated.
  const std::uint64_t stride = dib_stride(h.width, h.bit_count);
  // Three pixels at 24 bits need 9 bytes, so the stride is 12. This check is what keeps the
  // unchecked row reads below inside bits.
  if (stride * static_cast<std::uint64_t>(h.height) > bits.size()) truncated("Bitmap pixel data cut short");
  picture.color = RgbBitmap(kept_width, kept_height);

  const MaskChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  const bool with_alpha = (h.bit_count == 16 || h.bit_count == 32) && h.masks[3] != 0;
  if (with_alpha) picture.alpha.assign(static_cast<std::size_t>(kept_width) * static_cast<std::size_t>(kept_height), 0);
  bool any_alpha = false;
  std::span<std::uint8_t> out = picture.color.data();
  for (int y = 0; y < h.height; ++y) {
    const int target = h.top_down ? y : h.height - 1 - y;
    // Rows outside the window matter only for telling whether alpha is used.
    const bool kept = target < kept_height;
    if (!kept && !with_alpha) continue;
    const std::uint8_t* row = bits.data() + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
    // For a row that is not kept, dest is only a placeholder at row 0; the test before the writes
    // keeps it untouched.
    std::uint8_t* dest = out.data() + static_cast<std::size_t>(kept ? target : 0) * static_cast<std::size_t>(kept_width) * 3;
    for (int x = 0; x < h.width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      RgbColor c;
      switch (h.bit_count) {
        // The leftmost pixel sits in the highest bit.
        case 1: c = palette_color(h, (row[ux / 8] >> (7 - ux % 8)) & 1U); break;
        case 4: c = palette_color(h, (row[ux / 2] >> ((ux % 2) ? 0 : 4)) & 15U); break;
        case 8: c = palette_color(h, row[ux]); break;
        case 24: c = {row[ux * 3 + 2], row[ux * 3 + 1], row[ux * 3]}; break;
        // Only 16 and 32 bits get here; both go through the masks.
        default: {
          const std::uint32_t v = h.bit_count == 16
                                      ? static_cast<std::uint32_t>(row[ux * 2] | (row[ux * 2 + 1] << 8))
                                      : static_cast<std::uint32_t>(row[ux * 4]) | (std::uint32_t{row[ux * 4 + 1]} << 8) |
                                            (std::uint32_t{row[ux * 4 + 2]} << 16) |
                                            (std::uint32_t{row[ux * 4 + 3]} << 24);
          c = {red(v), green(v), blue(v)};
          if (with_alpha) {
            const std::uint8_t a = alpha(v);
            any_alpha = any_alpha || a != 0;
            if (kept && x < kept_width)
              picture.alpha[static_cast<std::size_t>(target) * static_cast<std::size_t>(kept_width) + ux] = a;
          }
        }
      }
      if (!kept || x >= kept_width) continue;
      dest[ux * 3] = c.red;
      dest[ux * 3 + 1] = c.green;
      dest[ux * 3 + 2] = c.blue;
    }
  }
  // Alpha that is zero everywhere would make the whole picture invisible, so it counts as unused
  // and the picture as opaque.
  if (!any_alpha) picture.alpha.clear();
  return picture;
}

}  // namespace nimbra::picture
