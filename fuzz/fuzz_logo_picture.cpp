// The whole logo picture trial on arbitrary bytes: every decoder in turn, as
// the invoice's logo step runs them. Refusals are expected; out-of-bounds
// access, unbounded allocation, a picture beyond the size limits or an
// exception that is not a refusal are faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/picture_decoder.h"
#include "report/logo_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const nimbra::report::LogoPicture logo = nimbra::report::LoadLogoPicture(std::span(data, size));
    const nimbra::platform::RgbBitmap& bitmap = logo.bitmap;
    if (bitmap.width() > nimbra::platform::kMaxPictureSide || bitmap.height() > nimbra::platform::kMaxPictureSide)
      std::abort();
    if (bitmap.data().size() != static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) * 3)
      std::abort();
  } catch (const nimbra::platform::PictureError&) {
  }
  return 0;
}
