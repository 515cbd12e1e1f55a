// The whole logo picture trial on arbitrary bytes: every decoder in turn, as
// the invoice's logo step runs them. Refusals are expected; out-of-bounds
// access, unbounded allocation, a picture beyond the size limits or an
// exception that is not a refusal are faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const nimbra::picture::LogoPicture logo = nimbra::picture::LoadLogoPicture(std::span(data, size));
    const nimbra::platform::RgbBitmap& bitmap = logo.bitmap;
    if (bitmap.width() > nimbra::picture::kMaxPictureSide || bitmap.height() > nimbra::picture::kMaxPictureSide)
      std::abort();
    if (bitmap.data().size() != static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) * 3)
      std::abort();
  } catch (const nimbra::picture::PictureError&) {
  }
  return 0;
}
