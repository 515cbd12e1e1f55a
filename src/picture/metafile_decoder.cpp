// Windows metafiles: placeable WMF (key 0x9AC6CDD7) and EMF (record type 1
// with " EMF" at offset 40), drawn by our own player into a bitmap of the
// picture's natural size at 96 dpi. It draws the common records (rectangles,
// ellipses, polygons, polylines, Bezier curves, paths, solid pens and
// brushes, the DIB records) with the window, viewport and world mappings;
// other records are skipped. The record walk stops at the end of the data or
// at a record whose size does not fit, and all drawing shares one work
// budget, so no metafile can ask for unbounded time.
//
// Here only the format is told apart: wmf_records.cpp and emf_records.cpp
// walk the records, metafile_player.h holds the drawing state and
// metafile_rasteriser.h the pixels.
#include <cstdint>
#include <cstring>
#include <span>

#include "picture/byte_reader.h"
#include "picture/metafile_records.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

platform::RgbBitmap decode_metafile(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (has_bytes(bytes, 0, 4) && le32(bytes, 0) == 0x9AC6CDD7U) return metafile::decode_wmf(bytes, window);
  if (has_bytes(bytes, 0, 44) && le32(bytes, 0) == 1 && std::memcmp(bytes.data() + 40, " EMF", 4) == 0)
    return metafile::decode_emf(bytes, window);
  throw PictureError("Not a metafile");
}

}  // namespace nimbra::picture
