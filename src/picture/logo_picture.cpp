#include "picture/logo_picture.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "codec/base64.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

std::vector<std::uint8_t> decode_logo_text(const char* text, std::int64_t length) {
  if (length <= 0) return {};
  // The host promises at most as many characters as the text holds; a longer
  // count stops at the text's zero byte instead of reading beyond it.
  constexpr std::int64_t kMaxCount = 0x7FFFFFFF;
  const std::size_t asked = static_cast<std::size_t>(std::min(length, kMaxCount));
  const std::size_t count = text == nullptr ? 0 : strnlen(text, asked);
  if (count >= 1 && count <= 3) throw std::range_error("Range check error");
  std::vector<std::uint8_t> bytes(codec::base64_decoded_capacity(count));
  bytes.resize(codec::DecodeBase64(text, bytes.data(), count));
  return bytes;
}

LogoPicture LoadLogoPicture(std::span<const std::uint8_t> bytes, picture::PictureWindow window) {
  using Decoder = platform::RgbBitmap (*)(std::span<const std::uint8_t>, picture::PictureWindow);
  struct Trial {
    Decoder decode;
    bool system;
  };
  static constexpr Trial kGuarded[] = {
      {picture::decode_png, false},      {picture::decode_jpeg, false},          {picture::decode_gif, false},
      {picture::decode_metafile, false}, {picture::decode_icon, false},          {picture::decode_system_picture, true},
  };
  for (const Trial& trial : kGuarded) {
    try {
      return LogoPicture{trial.decode(bytes, window), trial.system};
    } catch (const std::bad_alloc&) {
      throw;  // out of memory is no decoding or lookup failure
    } catch (const std::exception&) {
      // Not this decoder's picture (or more than it may decode): the next one.
    }
  }
  return LogoPicture{picture::decode_bitmap(bytes, window), false};
}

}  // namespace nimbra::picture
