// Device-independent bitmaps: the header, palette and pixel rows that a BMP
// file, an icon entry and a metafile's bitmap records all carry. Shared by
// the bitmap, icon and metafile decoders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/picture_decoder.h"
#include "platform/rgb_bitmap.h"

namespace nimbra::picture {

// A DIB refused because its bytes end early (truncated) or because they are
// no DIB (invalid); the bitmap decoder tells the two apart.
class DibError : public PictureError {
 public:
  enum class Fault { truncated, invalid };
  DibError(Fault fault, const char* what) : PictureError(what), fault_(fault) {}
  Fault fault() const noexcept { return fault_; }

 private:
  Fault fault_;
};

inline constexpr std::uint32_t kDibRgb = 0;
inline constexpr std::uint32_t kDibRle8 = 1;
inline constexpr std::uint32_t kDibRle4 = 2;
inline constexpr std::uint32_t kDibBitFields = 3;
inline constexpr std::uint32_t kDibAlphaBitFields = 6;

struct DibHeader {
  std::uint32_t header_size = 0;
  int width = 0;
  int height = 0;  // rows of the picture (an icon's XOR half), always positive
  bool top_down = false;
  unsigned bit_count = 0;
  std::uint32_t compression = kDibRgb;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha (16 and 32 bits)
  std::vector<platform::RgbColor> palette;         // 1, 4 and 8 bits
  std::size_t info_size = 0;             // header, masks and colour table: where packed bits start
};

// Reads and checks the header at the start of `info`, with its masks and
// colour table (which must lie within `info`). An icon entry's header counts
// the AND mask's rows in its height: `icon` halves it. Checks the size limits.
DibHeader read_dib_header(std::span<const std::uint8_t> info, bool icon = false);

// Bytes in one row of `bit_count` bits per pixel, padded to 4 bytes.
constexpr std::uint64_t dib_stride(std::int64_t width, unsigned bit_count) noexcept {
  return (static_cast<std::uint64_t>(width) * bit_count + 31) / 32 * 4;
}

struct DibPicture {
  platform::RgbBitmap color;
  std::vector<std::uint8_t> alpha;  // one byte a pixel, rows top first; empty: opaque
};

// Decodes the pixel rows at the start of `bits`. Uncompressed rows must all be
// there; run-length data may end early (the rest stays white). Alpha comes
// only from a 16- or 32-bit picture with an alpha mask (bit fields, or a
// large header's alpha mask for 32 bits) and is dropped when it is zero
// everywhere (anywhere in the picture, not only in the window). Only the
// top-left `window` of the picture is kept.
DibPicture decode_dib(const DibHeader& header, std::span<const std::uint8_t> bits, PictureWindow window = {});

}  // namespace nimbra::picture
