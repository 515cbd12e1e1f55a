/*
 * Keeps the pixels as one flat byte array and sizes, fills, copies and scales it. After resize,
 * pixels_ holds width_ * height_ * 3 bytes, which the coordinate checks in pixel and set_pixel
 * rely on before they index. draw copies whole row pieces, while stretch_draw goes pixel by pixel
 * through those two checked methods.
 */
#include "platform/rgb_bitmap.h"

#include <algorithm>
#include <stdexcept>

namespace nimbra::platform {
namespace {

bool is_grey(RgbColor c) noexcept { return c.red == c.green && c.green == c.blue; }

}  // namespace

RgbBitmap::RgbBitmap(int width, int height, RgbColor fill_color) { resize(width, height, fill_color); }

void RgbBitmap::resize(int width, int height, RgbColor fill_color) {
  // 2^28 pixels (768 MiB) is far beyond any page picture.
  if (width < 0 || height < 0 || (height > 0 && width > (1 << 28) / height))
    throw std::invalid_argument("Bitmap size out of range");
  // The check above divides instead of multiplying, so no int product can overflow: at height
  // 16384 the widest bitmap let through is 16384.
  width_ = width;
  height_ = height;
  // A grey (white, black) is one byte value throughout: the assignment is the fill.
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, fill_color.red);
  // For (255, 0, 0) the assignment has set all bytes to 255, so the channels still need writing
  // one by one.
  if (!is_grey(fill_color)) fill(fill_color);
}

void RgbBitmap::fill(RgbColor color) noexcept {
  if (is_grey(color)) {
    std::fill(pixels_.begin(), pixels_.end(), color.red);
    return;
  }
  for (std::size_t i = 0; i + 2 < pixels_.size(); i += 3) {
    pixels_[i] = color.red;
    pixels_[i + 1] = color.green;
    pixels_[i + 2] = color.blue;
  }
}

RgbColor RgbBitmap::pixel(int x, int y) const noexcept {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kWhite;
  const std::size_t at = offset(x, y);
  return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
}

void RgbBitmap::set_pixel(int x, int y, RgbColor color) noexcept {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const std::size_t at = offset(x, y);
  pixels_[at] = color.red;
  pixels_[at + 1] = color.green;
  pixels_[at + 2] = color.blue;
}

void RgbBitmap::draw(const RgbBitmap& picture) noexcept {
  const int w = std::min(width_, picture.width_);
  const int h = std::min(height_, picture.height_);
  for (int y = 0; y < h; ++y) {
    // Copied row by row because the two widths, and with them the row strides, may differ.
    std::copy_n(picture.pixels_.begin() + static_cast<std::ptrdiff_t>(picture.offset(0, y)),
                static_cast<std::ptrdiff_t>(w) * 3, pixels_.begin() + static_cast<std::ptrdiff_t>(offset(0, y)));
  }
}

void RgbBitmap::stretch_draw(const RgbBitmap& picture, int x, int y, int width, int height) noexcept {
  if (picture.empty() || width <= 0 || height <= 0) return;
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  // Added in 64 bits, since x + width can exceed int; the minimum with width_ fits again.
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, width_));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, height_));
  for (int ty = y0; ty < y1; ++ty) {
    // Sample at the centre of each target pixel.
    const long long sy = ((2LL * (ty - y) + 1) * picture.height_) / (2LL * height);
    for (int tx = x0; tx < x1; ++tx) {
      // Doubling keeps the half-pixel centre in integers. A picture 2 wide stretched to 4 gives
      // 2/8, 6/8, 10/8 and 14/8, so columns 0, 0, 1, 1.
      const long long sx = ((2LL * (tx - x) + 1) * picture.width_) / (2LL * width);
      set_pixel(tx, ty, picture.pixel(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
}

}  // namespace nimbra::platform
