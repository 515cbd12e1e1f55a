// GIF through giflib, from memory. Only the first frame is read, record by
// record (not DGifSlurp, which would size its buffers from every frame's
// header before anything is checked).
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/decoder_library.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;
using platform::RgbColor;
using platform::kBlack;
namespace {

// The list is expanded to build GifFunctions, so a giflib function can be called through giflib()
// only once it is named here.
#define NIMBRA_GIF_FUNCTIONS(X) \
  X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetExtension) X(DGifGetExtensionNext) X(DGifGetImageDesc) \
  X(DGifGetLine) X(GifErrorString)
struct GifFunctions {
  NIMBRA_GIF_FUNCTIONS(NIMBRA_DECODER_FIELD)
  NIMBRA_DECODER_BINDERS(GifFunctions, NIMBRA_GIF_FUNCTIONS)
};

// The static is constructed on the first call and reused by later ones.
const GifFunctions& giflib() {
  static const DecoderFunctions<GifFunctions> functions(NIMBRA_GIF_LIBRARY);
  return functions.get("GIF");
}

// The giflib read callback: UserData is the MemoryReader given to DGifOpen. The length test comes
// first because a negative int cast to size_t would become a huge span.
int read_gif(GifFileType* gif, GifByteType* out, int length) {
  if (length <= 0) return 0;
  auto* input = static_cast<MemoryReader*>(gif->UserData);
  return static_cast<int>(input->read(std::span(out, static_cast<std::size_t>(length))));
}

// Owns the giflib handle, so a throw from decode_gif still closes it. giflib keeps a pointer to
// the reader, which must therefore outlive this object. A failed open throws from the constructor,
// so the destructor never sees a null handle.
class GifHandle {
 public:
  explicit GifHandle(MemoryReader& input) {
    int error = 0;
    gif_ = giflib().DGifOpen(&input, read_gif, &error);
    if (gif_ == nullptr) throw PictureError("Not a GIF file");
  }
  ~GifHandle() {
    int error = 0;
    giflib().DGifCloseFile(gif_, &error);
  }
  GifHandle(const GifHandle&) = delete;
  GifHandle& operator=(const GifHandle&) = delete;
  GifFileType* get() const noexcept { return gif_; }

 private:
  GifFileType* gif_ = nullptr;
};

// GifErrorString returns null for a code it does not know, hence the fallback text.
[[noreturn]] void fail(const GifFileType* gif) {
  const char* message = giflib().GifErrorString(gif->Error);
  throw PictureError(message != nullptr ? message : "GIF data not valid");
}

}  // namespace

RgbBitmap decode_gif(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0) throw PictureError("Not a GIF file");
  giflib();
  MemoryReader input(bytes);
  GifHandle handle(input);
  GifFileType* gif = handle.get();

  // -1 matches no pixel index, so without a graphic control block every pixel is drawn. If several
  // such blocks precede the image, the last one counts.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (giflib().DGifGetRecordType(gif, &type) == GIF_ERROR) fail(gif);
    if (type == TERMINATE_RECORD_TYPE) throw PictureError("GIF has no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      // The block starts with its own length: bytes 4, 1, 10, 0, 5 have the transparency bit set
      // in block[1] and make index 5 transparent.
      if (giflib().DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail(gif);
      // Graphic control: the transparent index of the next frame.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      // The remaining sub-blocks must be read until giflib returns null, or the next record type
      // would be read from the middle of this extension.
      while (block != nullptr)
        if (giflib().DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail(gif);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) fail(gif);
    if (giflib().DGifGetImageDesc(gif) == GIF_ERROR) fail(gif);
    break;
  }

  const GifImageDesc& frame = gif->Image;
  const std::int64_t left = frame.Left, top = frame.Top, fw = frame.Width, fh = frame.Height;
  check_picture_size(fw, fh);
  // A screen of no size is taken to be the frame's extent.
  std::int64_t sw = gif->SWidth, sh = gif->SHeight;
  if (sw <= 0 || sh <= 0) {
    sw = left + fw;
    sh = top + fh;
  }
  // The screen is checked apart from the frame, as either can be the larger.
  check_picture_size(sw, sh);
  // The frame's own colour table takes precedence over the screen's.
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) throw PictureError("GIF has no colour table");

  // Only the window's part of the screen is kept; pixels beyond it fall off.
  RgbBitmap bitmap(static_cast<int>(std::min<std::int64_t>(sw, std::max(window.width, 0))),
                   static_cast<int>(std::min<std::int64_t>(sh, std::max(window.height, 0))));
  std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
  // Rows come from one compressed stream, so those outside the window must still be decoded to
  // reach later ones. Indexes past the colour table become black instead of reading beyond it.
  auto draw_row = [&](std::int64_t row) {
    if (giflib().DGifGetLine(gif, line.data(), static_cast<int>(fw)) == GIF_ERROR) fail(gif);
    for (std::int64_t x = 0; x < fw; ++x) {
      const int index = line[static_cast<std::size_t>(x)];
      if (index == transparent) continue;
      const RgbColor c = index < map->ColorCount
                             ? RgbColor{map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue}
                             : kBlack;
      bitmap.set_pixel(static_cast<int>(left + x), static_cast<int>(top + row), c);
    }
  };
  if (frame.Interlace) {
    // Interlaced rows arrive in four passes. With fh = 10 they are 0, 8, then 4, then 2, 6, then
    // 1, 3, 5, 7, 9: each row once.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::int64_t row = kStart[pass]; row < fh; row += kStep[pass]) draw_row(row);
  } else {
    for (std::int64_t row = 0; row < fh; ++row) draw_row(row);
  }
  return bitmap;
}

}  // namespace nimbra::picture
