// The banded report engine, narrowed to what the invoice template uses:
// page header, column header, one detail band per row, page footer; page
// breaks when the next band does not fit; every control turned into calls of
// the export filter's drawing interface.
#pragma once

#include "platform/font_provider.h"
#include "device/export_filter.h"
#include "report/report.h"
#include "report/text_layout.h"

namespace nimbra::report {

struct RenderOptions {
  int rich_text_scale = 1;  // resolution multiple of the rich-text bitmaps (1-4)
  bool rich_text_as_text = false;  // rich texts as text lines, not bitmaps
};

// Lays out the report into the filter: Start, EndPage, then per page NewPage,
// its drawing calls and EndPage, finally Finish. A failure stops it at once.
void Render(Report& report, device::ExportFilter& filter, const TextMeasurer& measurer,
            const platform::FontProvider& fonts, RenderOptions options = {});

// Text metrics from the font provider (96 pixels per inch).
class FontMeasurer : public TextMeasurer {
 public:
  explicit FontMeasurer(const platform::FontProvider& fonts) noexcept : fonts_(fonts) {}
  int text_width(const ReportFont& font, std::u16string_view text) const override;
  int line_height(const ReportFont& font) const override;
  const platform::FontFace* face_of(const ReportFont& font) const override;

 private:
  const platform::FontProvider& fonts_;
};

// Another measurer with one report font's face (family and style) looked up
// once: a control's texts measured through it are not looked up text by
// text. Must not outlive `measurer`.
class FaceMeasurer final : public TextMeasurer {
 public:
  FaceMeasurer(const TextMeasurer& measurer, const ReportFont& font);
  int text_width(const ReportFont& font, std::u16string_view text) const override;
  int line_height(const ReportFont& font) const override;
  const platform::FontFace* face_of(const ReportFont& font) const override;

 private:
  // The face measures a font of its own family and style; any other goes to
  // the measurer.
  bool own(const ReportFont& font) const noexcept {
    return face_ != nullptr && font.bold == bold_ && font.italic == italic_ && font.name == name_;
  }
  const TextMeasurer& measurer_;
  const platform::FontFace* face_;
  std::string name_;
  bool bold_, italic_;
};

}  // namespace nimbra::report
