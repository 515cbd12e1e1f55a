// The system decoder role: the formats the system can decode besides those
// with a decoder of their own. Here TIFF (libtiff, reading from memory, its
// messages kept from the console) and WebP (libwebp).
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoder_library.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;
namespace {

#define NIMBRA_TIFF_FUNCTIONS(X)                                                                            \
  X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)                      \
  X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFClientOpenExt)       \
  X(TIFFClose) X(TIFFGetField) X(TIFFGetFieldDefaulted) X(TIFFIsTiled) X(TIFFTileSize64) X(TIFFStripSize64) \
  X(TIFFRGBAImageOK) X(TIFFRGBAImageBegin) X(TIFFRGBAImageGet) X(TIFFRGBAImageEnd)
struct TiffFunctions {
  NIMBRA_TIFF_FUNCTIONS(NIMBRA_DECODER_FIELD)
  NIMBRA_DECODER_BINDERS(TiffFunctions, NIMBRA_TIFF_FUNCTIONS)
};

const TiffFunctions& libtiff() {
  static const DecoderFunctions<TiffFunctions> functions(NIMBRA_TIFF_LIBRARY);
  return functions.get("TIFF");
}

#define NIMBRA_WEBP_FUNCTIONS(X) \
  X(WebPInitDecoderConfigInternal) X(WebPGetFeaturesInternal) X(WebPDecode) X(WebPFreeDecBuffer)
struct WebpFunctions {
  NIMBRA_WEBP_FUNCTIONS(NIMBRA_DECODER_FIELD)
  NIMBRA_DECODER_BINDERS(WebpFunctions, NIMBRA_WEBP_FUNCTIONS)
};

const WebpFunctions& libwebp() {
  static const DecoderFunctions<WebpFunctions> functions(NIMBRA_WEBP_LIBRARY);
  return functions.get("WebP");
}

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t length) {
  if (length <= 0) return 0;
  auto* input = static_cast<MemoryReader*>(handle);
  return static_cast<tmsize_t>(
      input->read(std::span(static_cast<std::uint8_t*>(out), static_cast<std::size_t>(length))));
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  const std::optional<std::uint64_t> target = static_cast<MemoryReader*>(handle)->seek(offset, whence);
  return target ? *target : static_cast<toff_t>(-1);
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<MemoryReader*>(handle)->size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// Handled (1): libtiff's process-wide handlers, which print, are not called.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const noexcept { libtiff().TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const noexcept { libtiff().TIFFClose(tiff); }
};

struct TiffImageEnd {
  void operator()(TIFFRGBAImage* image) const noexcept { libtiff().TIFFRGBAImageEnd(image); }
};

RgbBitmap decode_tiff(std::span<const std::uint8_t> bytes, PictureWindow window) {
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(libtiff().TIFFOpenOptionsAlloc());
  if (!options) throw PictureError("TIFF decoder could not start");
  libtiff().TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_quiet, nullptr);
  libtiff().TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_quiet, nullptr);
  libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPictureWorkBytes));
  MemoryReader input(bytes);
  // "m": read from the callbacks, never from a memory mapping.
  std::unique_ptr<TIFF, TiffClose> tiff(libtiff().TIFFClientOpenExt("logo", "rm", &input, tiff_read, tiff_write, tiff_seek,
                                                          tiff_close, tiff_size, tiff_map, tiff_unmap,
                                                          options.get()));
  if (!tiff) throw PictureError("Not a TIFF file");
  std::uint32_t width = 0, height = 0;
  if (libtiff().TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      libtiff().TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
    throw PictureError("TIFF has no size");
  check_picture_size(width, height);
  char message[1024] = {};
  if (libtiff().TIFFRGBAImageOK(tiff.get(), message) != 1) throw PictureError("TIFF picture not supported");
  TIFFRGBAImage image{};
  if (libtiff().TIFFRGBAImageBegin(&image, tiff.get(), 1, message) != 1) throw PictureError("TIFF picture not supported");
  const std::unique_ptr<TIFFRGBAImage, TiffImageEnd> image_end(&image);
  image.req_orientation = ORIENTATION_TOPLEFT;
  // Rows stored top first (nearly every file) are read only as far as the
  // window; another orientation is turned as a whole, within the work limit.
  const bool top_left = image.orientation == ORIENTATION_TOPLEFT;
  const std::uint32_t read_width = top_left ? std::min<std::uint32_t>(width, static_cast<std::uint32_t>(std::max(window.width, 0))) : width;
  const std::uint32_t read_height = top_left ? std::min<std::uint32_t>(height, static_cast<std::uint32_t>(std::max(window.height, 0))) : height;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  libtiff().TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  const auto block = static_cast<std::int64_t>(libtiff().TIFFIsTiled(tiff.get()) ? libtiff().TIFFTileSize64(tiff.get()) : libtiff().TIFFStripSize64(tiff.get()));
  check_picture_work(std::int64_t{read_width} * read_height * 4 +
                     block * (planar == PLANARCONFIG_SEPARATE ? image.samplesperpixel : 1));
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(read_width) * read_height);
  if (libtiff().TIFFRGBAImageGet(&image, raster.data(), read_width, read_height) != 1) throw PictureError("TIFF data not valid");
  // libtiff hands alpha premultiplied: over white each sample gains 255 - A.
  RgbBitmap bitmap(std::min(static_cast<int>(read_width), window.width), std::min(static_cast<int>(read_height), window.height));
  std::span<std::uint8_t> out = bitmap.data();
  const auto kept_width = static_cast<std::size_t>(bitmap.width());
  for (std::size_t y = 0; y < static_cast<std::size_t>(bitmap.height()); ++y) {
    for (std::size_t x = 0; x < kept_width; ++x) {
      const std::uint32_t p = raster[y * read_width + x];
      const unsigned white = 255U - TIFFGetA(p);
      std::uint8_t* dest = out.data() + (y * kept_width + x) * 3;
      dest[0] = static_cast<std::uint8_t>(std::min(255U, TIFFGetR(p) + white));
      dest[1] = static_cast<std::uint8_t>(std::min(255U, TIFFGetG(p) + white));
      dest[2] = static_cast<std::uint8_t>(std::min(255U, TIFFGetB(p) + white));
    }
  }
  return bitmap;
}

struct WebpBufferFree {
  void operator()(WebPDecBuffer* buffer) const noexcept { libwebp().WebPFreeDecBuffer(buffer); }
};

RgbBitmap decode_webp(std::span<const std::uint8_t> bytes, PictureWindow window) {
  WebPDecoderConfig config;
  if (libwebp().WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION) == 0) throw PictureError("WebP decoder could not start");
  if (libwebp().WebPGetFeaturesInternal(bytes.data(), bytes.size(), &config.input, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK) throw PictureError("Not a WebP file");
  const int width = config.input.width, height = config.input.height;
  check_picture_size(width, height);
  // Lossless pictures and alpha planes are decoded whole whatever is kept;
  // lossy colour only as far as the window, with a margin so that the
  // window's edge is upsampled from its true neighbours.
  if (config.input.format != 1 || config.input.has_alpha != 0) check_picture_work(std::int64_t{width} * height * 4);
  constexpr int kMargin = 16;
  config.options.use_cropping = 1;
  config.options.crop_left = 0;
  config.options.crop_top = 0;
  config.options.crop_width = std::min(width, std::max(window.width, 0) + kMargin);
  config.options.crop_height = std::min(height, std::max(window.height, 0) + kMargin);
  config.output.colorspace = MODE_RGBA;
  const std::unique_ptr<WebPDecBuffer, WebpBufferFree> output(&config.output);
  if (libwebp().WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) throw PictureError("WebP data not valid");
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  return rgba_over_white(std::span<const std::uint8_t>(rgba.rgba, rgba.size), config.output.width, config.output.height,
                         static_cast<std::size_t>(rgba.stride), window);
}

}  // namespace

RgbBitmap decode_system_picture(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
    return decode_tiff(bytes, window);
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return decode_webp(bytes, window);
  throw PictureError("Picture format not recognised");
}

}  // namespace nimbra::picture
