/*
 * Holds the size and memory limits that decoders test before they allocate, and the last step that
 * turns RGBA rows into an RGB bitmap over white. A refusal is thrown as PictureError, so a caller
 * that gets past a check can go on with the numbers it passed. Both conversions check the input's
 * length before reading a pixel; one expects packed rows, the other follows a stride and cuts to a
 * window.
 */
#include "picture/picture_decoder.h"

#include <algorithm>

namespace nimbra::picture {

using platform::RgbBitmap;

void check_picture_size(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) throw PictureError("Picture has no size");
  // The sides are tested first, so the product is at most 400,000,000 and cannot overflow. 8192 x
  // 8192 comes to exactly 256 MiB and passes; 10000 x 10000 does not.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height * 4 > kMaxPictureBytes)
    throw PictureError("Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels (at most 10000 x 10000 and 256 MiB)");
}

void check_picture_work(std::int64_t bytes) {
  if (bytes > kMaxPictureWorkBytes) throw PictureError("Picture needs too much memory to decode");
}

RgbBitmap rgba_over_white(std::span<const std::uint8_t> rgba, int width, int height, std::size_t stride,
                          PictureWindow window) {
  const int w = std::min(width, window.width);
  const int h = std::min(height, window.height);
  // Must come before the length check, where h - 1 would wrap round for a height of 0.
  if (w <= 0 || h <= 0) return {};
  // The last row needs its kept pixels but not a full stride: w = 2, h = 3 and a stride of 16 ask
  // for 16 * 2 + 8 = 40 bytes.
  if (rgba.size() < stride * static_cast<std::size_t>(h - 1) + static_cast<std::size_t>(w) * 4)
    throw PictureError("Picture data too short");
  RgbBitmap bitmap(w, h);
  std::span<std::uint8_t> out = bitmap.data();
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    const std::uint8_t* in = rgba.data() + y * stride;
    std::uint8_t* dest = out.data() + y * static_cast<std::size_t>(w) * 3;
    for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
      const unsigned alpha = in[x * 4 + 3];
      dest[x * 3] = blend_over_white(in[x * 4], alpha);
      dest[x * 3 + 1] = blend_over_white(in[x * 4 + 1], alpha);
      dest[x * 3 + 2] = blend_over_white(in[x * 4 + 2], alpha);
    }
  }
  return bitmap;
}

RgbBitmap rgba_over_white(std::span<const std::uint8_t> rgba, int width, int height) {
  RgbBitmap bitmap(width, height);
  std::span<std::uint8_t> out = bitmap.data();
  const std::size_t pixels = out.size() / 3;
  if (rgba.size() < pixels * 4) throw PictureError("Picture data too short");
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned alpha = rgba[i * 4 + 3];
    out[i * 3] = blend_over_white(rgba[i * 4], alpha);
    out[i * 3 + 1] = blend_over_white(rgba[i * 4 + 1], alpha);
    out[i * 3 + 2] = blend_over_white(rgba[i * 4 + 2], alpha);
  }
  return bitmap;
}

}  // namespace nimbra::picture
