// Windows icon files: a directory of entries, each a PNG file or a DIB whose
// height counts an AND mask below the colour rows. The largest entry is
// drawn (the first of that size). Mask bits that are set, and 32-bit alpha,
// are transparency over white; a 32-bit entry whose alpha is zero everywhere
// falls back to its mask, as icons made before alpha do.
#include <algorithm>
#include <cstdint>
#include <span>

#include "picture/byte_reader.h"
#include "picture/dib_reader.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;

RgbBitmap decode_icon(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (!has_bytes(bytes, 0, 6) || le16(bytes, 0) != 0 || le16(bytes, 2) != 1) throw PictureError("Not an icon");
  const std::size_t count = le16(bytes, 4);
  if (count == 0 || !has_bytes(bytes, 6, count * 16)) throw PictureError("Icon directory not valid");

  std::size_t best = 0;
  std::uint32_t best_area = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + i * 16;
    const std::uint32_t w = bytes[at] == 0 ? 256U : bytes[at];
    const std::uint32_t h = bytes[at + 1] == 0 ? 256U : bytes[at + 1];
    if (w * h > best_area) {
      best_area = w * h;
      best = i;
    }
  }
  const std::size_t entry = 6 + best * 16;
  const std::uint32_t length = le32(bytes, entry + 8);
  const std::uint32_t offset = le32(bytes, entry + 12);
  if (!has_bytes(bytes, offset, length) || length == 0) throw PictureError("Icon entry outside the file");
  const std::span<const std::uint8_t> image = bytes.subspan(offset, length);

  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (image.size() >= 8 && std::equal(image.begin(), image.begin() + 8, kPngSignature)) return decode_png(image, window);

  DibHeader header = read_dib_header(image, /*icon=*/true);
  if (header.compression != kDibRgb && header.compression != kDibBitFields)
    throw PictureError("Icon bitmap compression not valid");
  // A 32-bit entry's fourth byte is its alpha.
  if (header.bit_count == 32 && header.compression == kDibRgb) header.masks[3] = 0xFF000000U;
  const std::span<const std::uint8_t> bits = image.subspan(header.info_size);
  DibPicture picture = decode_dib(header, bits, window);
  std::span<std::uint8_t> out = picture.color.data();
  const auto height = static_cast<std::size_t>(header.height);
  const auto kept_width = static_cast<std::size_t>(picture.color.width());
  const auto kept_height = static_cast<std::size_t>(picture.color.height());

  if (!picture.alpha.empty()) {
    for (std::size_t i = 0; i < picture.alpha.size(); ++i)
      for (std::size_t k = 0; k < 3; ++k) out[i * 3 + k] = blend_over_white(out[i * 3 + k], picture.alpha[i]);
    return std::move(picture.color);
  }
  // The AND mask: one bit a pixel, bottom row first, rows padded to 4 bytes.
  // An entry without one is opaque.
  const std::size_t mask_at = static_cast<std::size_t>(dib_stride(header.width, header.bit_count)) * height;
  const auto mask_stride = static_cast<std::size_t>(dib_stride(header.width, 1));
  if (!has_bytes(bits, mask_at, mask_stride * height)) return std::move(picture.color);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = bits.data() + mask_at + y * mask_stride;
    const std::size_t target = height - 1 - y;
    if (target >= kept_height) continue;
    for (std::size_t x = 0; x < kept_width; ++x) {
      if ((static_cast<unsigned>(row[x / 8]) >> (7 - x % 8)) & 1U) {
        std::uint8_t* p = out.data() + (target * kept_width + x) * 3;
        p[0] = p[1] = p[2] = 255;
      }
    }
  }
  return std::move(picture.color);
}

}  // namespace nimbra::picture
