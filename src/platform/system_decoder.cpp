// The system decoder role: the formats the system can decode besides those
// with a decoder of their own. Here TIFF (libtiff, reading from memory, its
// messages kept from the console) and WebP (libwebp).
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/picture_decoder.h"

namespace nimbra::platform {
namespace {

// A read cursor over bytes the caller owns; nothing here copies or frees them. tiff_read and
// tiff_seek keep position at or below size.
struct TiffInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};

// Copies what is left when libtiff asks for more. With size 100 and position 90, a request for 20
// copies 10 and leaves position at 100, and the next read returns 0. Testing position first keeps
// the subtraction from wrapping.
tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t length) {
  auto* input = static_cast<TiffInput*>(handle);
  if (length <= 0 || input->position >= input->size) return 0;
  const std::size_t n = std::min(static_cast<std::size_t>(length), input->size - input->position);
  std::memcpy(out, input->data + input->position, n);
  input->position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// A position equal to size is accepted, and reading there returns 0. A sum that wraps or lands
// past the end returns -1 and leaves the position as it was.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TiffInput*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = input->position;
  if (whence == SEEK_END) base = input->size;
  const std::uint64_t target = base + offset;
  if (target < base || target > input->size) return static_cast<toff_t>(-1);
  input->position = static_cast<std::size_t>(target);
  return target;
}
// The bytes belong to the caller, so closing has nothing to release.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffInput*>(handle)->size; }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// Handled (1): libtiff's process-wide handlers, which print, are not called.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
struct WebpFree {
  void operator()(std::uint8_t* pixels) const noexcept { WebPFree(pixels); }
};

RgbBitmap decode_tiff(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) throw PictureError("TIFF decoder could not start");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_quiet, nullptr);
  // Bounds each single allocation inside libtiff, whatever sizes the file's tags declare.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPictureBytes));
  // Declared before the TIFF handle and so destroyed after it: the handle keeps this address for
  // its callbacks until TIFFClose has run.
  TiffInput input{bytes.data(), bytes.size(), 0};
  // "m": read from the callbacks, never from a memory mapping.
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("logo", "rm", &input, tiff_read, tiff_write, tiff_seek,
                                                          tiff_close, tiff_size, tiff_map, tiff_unmap,
                                                          options.get()));
  if (!tiff) throw PictureError("Not a TIFF file");
  std::uint32_t width = 0, height = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
    throw PictureError("TIFF has no size");
  // Must come before the raster is allocated, since both numbers come straight from the file.
  check_picture_size(width, height);
  // TIFFRGBAImageOK writes its reason here and expects room for 1024 characters; the text is not
  // passed on.
  char message[1024] = {};
  if (TIFFRGBAImageOK(tiff.get(), message) != 1) throw PictureError("TIFF picture not supported");
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  // Top-left orientation puts the top row first, where libtiff's plain RGBA read starts at the
  // bottom. The final 1 stops at the first read error, so a damaged file throws instead of giving
  // a partial picture.
  if (TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1) != 1)
    throw PictureError("TIFF data not valid");
  // libtiff hands alpha premultiplied: over white each sample gains 255 - A.
  RgbBitmap bitmap(static_cast<int>(width), static_cast<int>(height));
  std::span<std::uint8_t> out = bitmap.data();
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    // A premultiplied red of 100 with alpha 128 gives white = 127 and a result of 227; alpha 255
    // adds nothing. The min below holds a sample larger than its alpha at 255 rather than letting
    // the cast wrap.
    const unsigned white = 255U - TIFFGetA(p);
    out[i * 3] = static_cast<std::uint8_t>(std::min(255U, TIFFGetR(p) + white));
    out[i * 3 + 1] = static_cast<std::uint8_t>(std::min(255U, TIFFGetG(p) + white));
    out[i * 3 + 2] = static_cast<std::uint8_t>(std::min(255U, TIFFGetB(p) + white));
  }
  return bitmap;
}

// Reads only the header first, so that the size is checked before libwebp allocates the whole
// picture.
RgbBitmap decode_webp(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  if (WebPGetInfo(bytes.data(), bytes.size(), &width, &height) == 0) throw PictureError("Not a WebP file");
  check_picture_size(width, height);
  std::unique_ptr<std::uint8_t, WebpFree> pixels(WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height));
  if (!pixels) throw PictureError("WebP data not valid");
  // The span covers four bytes per pixel and borrows the libwebp buffer, which is freed once the
  // result has been built.
  return rgba_over_white(std::span(pixels.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4),
                         width, height);
}

}  // namespace

// Picks the decoder by leading bytes, testing the length first so that short or empty input is
// never indexed past its end. Bytes 4 to 7 of a RIFF file hold its length and are skipped.
RgbBitmap DecodeSystemPicture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
    return decode_tiff(bytes);
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return decode_webp(bytes);
  throw PictureError("Picture format not recognised");
}

}  // namespace nimbra::platform
