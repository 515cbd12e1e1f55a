// Picture decoders: each turns the whole of a byte stream into an platform::RgbBitmap
// composited over white, or refuses it by throwing PictureError. None reads
// outside the stream, and none allocates for a picture beyond the limits
// below, whatever the stream says: the declared size is checked before
// anything is allocated for it. A caller that needs only the top-left part of
// a picture passes a PictureWindow; the decoder then keeps only that part
// (the pixels it delivers are those of the whole picture there), which keeps
// its memory far below the picture's size.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/rgb_bitmap.h"

namespace nimbra::picture {

// A decoder's refusal of its input; what() says why.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest picture any decoder accepts: 10 000 pixels a side, and at most
// 256 MiB decoded at four bytes (red, green, blue, alpha) a pixel.
inline constexpr std::int64_t kMaxPictureSide = 10000;
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{256} << 20;

// Working memory a decoder may ask for beyond the window it delivers, for the
// formats that must hold a whole picture (or its coefficients) to decode any
// of it: progressive JPEG, lossless or transparent WebP, a TIFF strip or
// tile, a bitmap drawn by a metafile. 48 MiB holds a 12-megapixel photo
// (4000 x 3000) at four bytes a pixel.
inline constexpr std::int64_t kMaxPictureWorkBytes = std::int64_t{48} << 20;

// The top-left part of a picture a caller keeps: the decoded bitmap is cut to
// it (a smaller picture stays whole). The default keeps every picture whole.
struct PictureWindow {
  int width = static_cast<int>(kMaxPictureSide);
  int height = static_cast<int>(kMaxPictureSide);
};

// Throws PictureError ("Picture needs too much memory to decode") when `bytes`
// of working memory are beyond kMaxPictureWorkBytes.
void check_picture_work(std::int64_t bytes);

// Throws PictureError ("Picture too large: W x H pixels ...") beyond the
// limits, and for a size that is not positive.
void check_picture_size(std::int64_t width, std::int64_t height);

// Alpha-weighted blend of one straight (not premultiplied) sample over white.
constexpr std::uint8_t blend_over_white(unsigned value, unsigned alpha) noexcept {
  return static_cast<std::uint8_t>((value * alpha + 255U * (255U - alpha) + 127U) / 255U);
}
constexpr platform::RgbColor blend_over_white(platform::RgbColor color, unsigned alpha) noexcept {
  return {blend_over_white(color.red, alpha), blend_over_white(color.green, alpha),
          blend_over_white(color.blue, alpha)};
}

// Straight RGBA rows (width * height * 4 bytes, top row first) over white.
platform::RgbBitmap rgba_over_white(std::span<const std::uint8_t> rgba, int width, int height);
// The same for the top-left `window` of straight RGBA rows `stride` bytes apart.
platform::RgbBitmap rgba_over_white(std::span<const std::uint8_t> rgba, int width, int height, std::size_t stride,
                          PictureWindow window);

// PNG: every colour type and bit depth, interlaced or not; tRNS and alpha
// over white, 16-bit samples scaled to 8.
platform::RgbBitmap decode_png(std::span<const std::uint8_t> bytes, PictureWindow window = {});
// JPEG: baseline and progressive; greyscale, YCbCr, RGB, CMYK and YCCK (Adobe
// inverted CMYK taken as such). An empty stream is an empty picture.
platform::RgbBitmap decode_jpeg(std::span<const std::uint8_t> bytes, PictureWindow window = {});
// GIF: the first frame at its offset on the logical screen; the rest of the
// screen and the transparent index are white.
platform::RgbBitmap decode_gif(std::span<const std::uint8_t> bytes, PictureWindow window = {});
// Placeable Windows metafile or enhanced metafile, drawn at its natural size
// at 96 pixels per inch.
platform::RgbBitmap decode_metafile(std::span<const std::uint8_t> bytes, PictureWindow window = {});
// Windows icon: the largest entry (the first of that size), BMP or PNG.
platform::RgbBitmap decode_icon(std::span<const std::uint8_t> bytes, PictureWindow window = {});
// What else the system decodes: TIFF (first page) and WebP (still image).
platform::RgbBitmap decode_system_picture(std::span<const std::uint8_t> bytes, PictureWindow window = {});
// Windows bitmap file. Its refusals carry the messages the logo step passes
// on: "Stream read error" when the stream ends early (fewer than the 14 bytes
// of the file header, or a header, palette or pixel data cut short), "Bitmap
// image is not valid" for anything else that is no bitmap, and the size
// limit's message for a bitmap beyond the limits.
platform::RgbBitmap decode_bitmap(std::span<const std::uint8_t> bytes, PictureWindow window = {});

}  // namespace nimbra::picture
