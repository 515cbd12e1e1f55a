#include "report/logo_picture.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "cipher/base64.h"
#include "platform/picture_decoder.h"

namespace nimbra::report {

std::vector<std::uint8_t> DecodeLogoText(const char* text, std::int64_t length) {
  if (length <= 0) return {};
  // The host promises at most as many characters as the text holds; a longer
  // count stops at the text's zero byte instead of reading beyond it.
  constexpr std::int64_t kMaxCount = 0x7FFFFFFF;
  const std::size_t asked = static_cast<std::size_t>(std::min(length, kMaxCount));
  const std::size_t count = text == nullptr ? 0 : strnlen(text, asked);
  if (count >= 1 && count <= 3) throw std::range_error("Range check error");
  std::vector<std::uint8_t> bytes(cipher::Base64DecodedCapacity(count));
  bytes.resize(cipher::DecodeBase64(text, bytes.data(), count));
  return bytes;
}

LogoPicture LoadLogoPicture(std::span<const std::uint8_t> bytes, platform::PictureWindow window) {
  using Decoder = platform::RgbBitmap (*)(std::span<const std::uint8_t>, platform::PictureWindow);
  struct Trial {
    Decoder decode;
    bool system;
  };
  static constexpr Trial kGuarded[] = {
      {platform::DecodePng, false},      {platform::DecodeJpeg, false},          {platform::DecodeGif, false},
      {platform::DecodeMetafile, false}, {platform::DecodeIcon, false},          {platform::DecodeSystemPicture, true},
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
  return LogoPicture{platform::DecodeBitmap(bytes, window), false};
}

}  // namespace nimbra::report
