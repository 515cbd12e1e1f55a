// A small RGB bitmap: 8-bit red, green and blue per pixel, rows top to bottom.
// Pictures (decoded logos, rasterised text) travel to the PDF writer as one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nimbra::platform {

struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

inline constexpr RgbColor kBlack{0, 0, 0};
inline constexpr RgbColor kWhite{255, 255, 255};

class RgbBitmap {
 public:
  RgbBitmap() = default;
  // Throws std::invalid_argument for a negative or too large size.
  RgbBitmap(int width, int height, RgbColor fill = kWhite);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }

  // New size; every pixel becomes `fill`.
  void resize(int width, int height, RgbColor fill = kWhite);
  void fill(RgbColor color) noexcept;

  // Out-of-range coordinates read as white and write nothing.
  RgbColor pixel(int x, int y) const noexcept;
  void set_pixel(int x, int y, RgbColor color) noexcept;

  // Copies `picture` with its top-left corner at (0, 0), cut to this bitmap.
  void draw(const RgbBitmap& picture) noexcept;
  // Scales `picture` onto the rectangle (nearest sample), cut to this bitmap.
  void stretch_draw(const RgbBitmap& picture, int x, int y, int width, int height) noexcept;
  void stretch_draw(const RgbBitmap& picture) noexcept { stretch_draw(picture, 0, 0, width_, height_); }

  // Pixels row by row, top row first, three bytes (R, G, B) each.
  std::span<const std::uint8_t> data() const noexcept { return pixels_; }
  std::span<std::uint8_t> data() noexcept { return pixels_; }

 private:
  std::size_t offset(int x, int y) const noexcept {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace nimbra::platform
