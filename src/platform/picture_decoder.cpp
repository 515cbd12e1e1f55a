/*
 * Limits a picture's dimensions before its pixel memory is allocated, and flattens decoded RGBA
 * pixels onto white; DecodePng calls the two in that order.
 */
#include "platform/picture_decoder.h"

namespace nimbra::platform {

void check_picture_size(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) throw PictureError("Picture has no size");
  // Both sides are compared first, so the product is computed only for sides within the limit.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height * 4 > kMaxPictureBytes)
    throw PictureError("Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels (at most 10000 x 10000 and 256 MiB)");
}

RgbBitmap rgba_over_white(std::span<const std::uint8_t> rgba, int width, int height) {
  RgbBitmap bitmap(width, height);
  std::span<std::uint8_t> out = bitmap.data();
  const std::size_t pixels = out.size() / 3;
  // Checked before the loop, which reads four bytes a pixel; surplus input is ignored.
  if (rgba.size() < pixels * 4) throw PictureError("Picture data too short");
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned alpha = rgba[i * 4 + 3];
    out[i * 3] = blend_over_white(rgba[i * 4], alpha);
    out[i * 3 + 1] = blend_over_white(rgba[i * 4 + 1], alpha);
    out[i * 3 + 2] = blend_over_white(rgba[i * 4 + 2], alpha);
  }
  return bitmap;
}

}  // namespace nimbra::platform
