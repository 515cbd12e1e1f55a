// The rich-text blocks of the invoice (seal, original string): plain text in
// one font, wrapped to the block's width, rasterised anti-aliased into a
// bitmap that the PDF writer prints as an image.
#pragma once

#include <string_view>

#include "platform/font_provider.h"
#include "platform/rgb_bitmap.h"
#include "device/report_font.h"

namespace nimbra::report {

// Rasterises `text` into a bitmap of (width x scale) by (height x scale)
// pixels filled with `background`: lines break at spaces (and at CR/LF); a run
// without spaces that does not fit breaks between characters; lines below
// the bitmap's height are cut. `scale` (1 to 4) multiplies the resolution.
platform::RgbBitmap RenderRichText(std::u16string_view text, const device::ReportFont& font, int width, int height,
                                   int scale, platform::RgbColor background,
                                   const platform::FontProvider& fonts);

}  // namespace nimbra::report
