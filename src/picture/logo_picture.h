// The logo step of the printable invoice: the host's Base64 logo text becomes
// bytes, and the bytes become a picture by trying the picture decoders in a
// fixed order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "picture/picture_decoder.h"
#include "platform/rgb_bitmap.h"

namespace nimbra::picture {

// The bytes of LogoBase64's first `length` characters, taken n div 4 * 4 at a
// time with the library's lenient Base64 decoder. The text is read in place
// but never past its first zero byte (nor past 2^31 - 1 characters), however
// large `length` is. A length of 0 or less gives no bytes (no logo: the
// caller leaves the template's picture alone); a count of 1 to 3 characters
// throws std::range_error("Range check error"). A null text reads as empty.
std::vector<std::uint8_t> decode_logo_text(const char* text, std::int64_t length);

struct LogoPicture {
  platform::RgbBitmap bitmap;
  bool system_decoder = false;  // accepted by the system decoder role: the caller sends "Imagen Correcta"
};

// Tries PNG, JPEG, GIF, Windows metafile, icon, the system decoder (TIFF,
// WebP) and the bitmap decoder on the whole of `bytes`; the first that
// accepts gives the picture. The bitmap decoder's refusal ends the step: it
// throws picture::PictureError with "Bitmap image is not valid", "Stream
// read error" or the size limit's message. No bytes at all are an empty
// picture (the JPEG decoder's answer), which prints as the white area.
// The picture is cut to `window`, the part of it that prints; the decoders
// then keep nothing beyond it (see picture_decoder.h for their limits).
LogoPicture LoadLogoPicture(std::span<const std::uint8_t> bytes, picture::PictureWindow window = {});

}  // namespace nimbra::picture
