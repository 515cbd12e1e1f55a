// The rich-text blocks drawn as text: the lines layout_rich_text sets, each
// sent to the export target as a text line at the size it chose, where the
// bitmap would have drawn it. Readers can then copy the text back.
#pragma once

#include <string_view>

#include "device/export_filter.h"
#include "report/rich_text_renderer.h"

namespace nimbra::report {

// The lines of `layout` (layout_rich_text's answer for the block) in `font`
// at the size it chose, in the block whose top-left corner is at (x, y)
// tenths of a millimetre, as one repeated block keyed by the layout's
// address (the caller keeps the layout for the whole document).
void print_rich_text_lines(device::ExportFilter& filter, long double x, long double y, const RichTextLayout& layout,
                           const device::ReportFont& font, device::Color background);

}  // namespace nimbra::report
