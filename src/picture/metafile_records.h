// The two metafile formats' record walks, each drawing through the player
// into a bitmap of the picture's natural size at 96 pixels per inch.
#pragma once

#include "picture/metafile_player.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture::metafile {

// Placeable WMF: the 22-byte placeable header, then the metafile header.
platform::RgbBitmap decode_wmf(Bytes bytes, PictureWindow window);
// EMF: the header record, then records up to EOF.
platform::RgbBitmap decode_emf(Bytes bytes, PictureWindow window);

}  // namespace nimbra::picture::metafile
