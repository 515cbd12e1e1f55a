// Colours of report fonts, pens and brushes: 8-bit red, green, blue.
#pragma once

#include "platform/rgb_bitmap.h"

namespace nimbra::device {

using Color = platform::RgbColor;
using platform::kBlack;
using platform::kWhite;

}  // namespace nimbra::device
