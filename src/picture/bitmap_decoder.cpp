// Windows bitmap files: the 14-byte file header ("BM", size, reserved, pixel
// offset), then a DIB. An early end of the stream fails as a stream read
// does, "Stream read error"; anything else that is no bitmap is "Bitmap image
// is not valid". The size limit keeps its own message.
#include <cstdint>
#include <span>

#include "picture/byte_reader.h"
#include "picture/dib_reader.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;

RgbBitmap decode_bitmap(std::span<const std::uint8_t> bytes, PictureWindow window) {
  constexpr std::size_t kFileHeader = 14;
  if (bytes.size() < kFileHeader) throw PictureError("Stream read error");
  if (bytes[0] != 'B' || bytes[1] != 'M') throw PictureError("Bitmap image is not valid");
  const std::uint32_t pixel_offset = le32(bytes, 10);
  const std::span<const std::uint8_t> info = bytes.subspan(kFileHeader);
  DibPicture picture;
  try {
    const DibHeader header = read_dib_header(info);
    // A zero offset means "right after the colour table".
    const std::size_t bits_at = pixel_offset == 0 ? kFileHeader + header.info_size : pixel_offset;
    if (bits_at < kFileHeader + header.header_size) throw DibError(DibError::Fault::invalid, "");
    if (bits_at > bytes.size()) throw DibError(DibError::Fault::truncated, "");
    picture = decode_dib(header, bytes.subspan(bits_at), window);
  } catch (const DibError& e) {
    if (e.fault() == DibError::Fault::truncated) throw PictureError("Stream read error");
    throw PictureError("Bitmap image is not valid");
  }
  if (picture.alpha.empty()) return std::move(picture.color);
  RgbBitmap& color = picture.color;
  std::span<std::uint8_t> out = color.data();
  for (std::size_t i = 0; i < picture.alpha.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) out[i * 3 + k] = blend_over_white(out[i * 3 + k], picture.alpha[i]);
  return std::move(picture.color);
}

}  // namespace nimbra::picture
