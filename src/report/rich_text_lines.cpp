#include "report/rich_text_lines.h"

#include <algorithm>


namespace nimbra::report {

namespace {

constexpr long double kTenthsPerPixel = 254.0L / 96.0L;

}  // namespace

void print_rich_text_lines(device::ExportFilter& filter, long double x, long double y, const RichTextLayout& layout,
                           const device::ReportFont& font, device::Color background) {
  // Every page shows the same lines: a target may keep them once.
  if (filter.begin_repeated_block(&layout, x, y)) return;
  device::ReportFont set = font;
  set.size = static_cast<double>(layout.half_points) / 2.0;
  const long double line_pixels =
      static_cast<long double>(layout.line_height) / static_cast<long double>(std::max(1, layout.scale));
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const long double top = y + static_cast<long double>(i) * line_pixels * kTenthsPerPixel;
    filter.TextOut(x, top, set, background, device::Alignment::taLeftJustify, layout.lines[i]);
  }
  filter.end_repeated_block();
}

}  // namespace nimbra::report
