#include "report/band_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/code_page.h"
#include "platform/utf8_decode.h"
#include "device/report_band.h"
#include "report/report_controls.h"
#include "report/rich_text_lines.h"
#include "report/rich_text_renderer.h"

namespace nimbra::report {

using device::ReportFont;
using device::ReportDevice;
using device::ReportBand;
using device::round_half_even;

int FontMeasurer::text_width(const ReportFont& font, std::u16string_view text) const {
  return fonts_.resolved(font.name, font.bold, font.italic).face->text_width(text, font.size);
}

int FontMeasurer::line_height(const ReportFont& font) const {
  return fonts_.resolved(font.name, font.bold, font.italic).face->line_height(font.size);
}

const platform::FontFace* FontMeasurer::face_of(const ReportFont& font) const {
  return fonts_.resolved(font.name, font.bold, font.italic).face.get();
}

FaceMeasurer::FaceMeasurer(const TextMeasurer& measurer, const ReportFont& font)
    : measurer_(measurer), face_(measurer.face_of(font)), name_(font.name), bold_(font.bold), italic_(font.italic) {}

int FaceMeasurer::text_width(const ReportFont& font, std::u16string_view text) const {
  return own(font) ? face_->text_width(text, font.size) : measurer_.text_width(font, text);
}

int FaceMeasurer::line_height(const ReportFont& font) const {
  return own(font) ? face_->line_height(font.size) : measurer_.line_height(font);
}

const platform::FontFace* FaceMeasurer::face_of(const ReportFont& font) const {
  return own(font) ? face_ : measurer_.face_of(font);
}

namespace {

constexpr long double kPixelsPerTenth = 96.0L / 254.0L;

using Lines = std::span<const std::u16string>;

ReportFont font_of(const TemplateControl& c) {
  ReportFont font;
  font.name = "Segoe UI";
  font.size = c.font_size;
  font.bold = c.bold;
  font.charset = c.charset;
  font.color = c.font_color;
  return font;
}

class Renderer {
 public:
  Renderer(Report& report, device::ExportFilter& filter, const TextMeasurer& measurer,
           const platform::FontProvider& fonts, RenderOptions options)
      : report_(report),
        filter_(filter),
        measurer_(measurer),
        fonts_(fonts),
        options_(options),
        layout_(report.layout()),
        device_(report.Device()) {}

  void run() {
    const TemplatePage& page = layout_.page;
    filter_.set_owner(&report_);
    filter_.set_original_device(&device_);
    filter_.Start(static_cast<int>(page.width), static_cast<int>(page.length), layout_.default_font);
    filter_.EndPage();  // before any page exists; the filter ignores it
    current_x_ = round_half_even(static_cast<long double>(page.left_margin));

    data::DataSet& detail = report_.detail();
    detail.first();
    if (detail.eof()) {
      // No rows: the detail band prints once with empty texts, no column header.
      print_band(layout_.detail);
    } else {
      print_band(layout_.column_header);
      for (; !detail.eof(); detail.next()) print_band(layout_.detail);
    }
    if (report_.prints_summary() && !layout_.summary.controls.empty()) print_band(layout_.summary);
    end_page();
    filter_.Finish();
  }

 private:
  // The lowest position the other bands may reach. A page 2970 long with a bottom margin of 100
  // and a footer of 200 gives 2670.
  long double footer_top() const {
    const TemplatePage& p = layout_.page;
    return static_cast<long double>(p.length) - static_cast<long double>(p.bottom_margin) -
           static_cast<long double>(layout_.page_footer.height);
  }

  void print_band(const TemplateBand& band) {
    const long long need = round_half_even(static_cast<long double>(band.height));
    // The footer skips this test: it starts exactly at footer_top, so it would find no room, start
    // a page, and thereby call end_page and itself again without end.
    if (band.type != BandType::PageFooter) {
      const TemplatePage& p = layout_.page;
      const long long available = round_half_even(footer_top() - static_cast<long double>(current_y_));
      // With the footer at 2670 and the position at 2600, a band of 80 has only 70 left and moves
      // to a new page. A band taller than the page between its margins prints where it is, since a
      // new page would not make it fit.
      const bool taller_than_page = band.height > p.length - p.top_margin - p.bottom_margin;
      if (pages_ == 0 || (available < need && !taller_than_page)) start_page();
    }
    // The band's white background, drawn before its controls.
    const int left = device_.XPos(static_cast<long double>(current_x_));
    const int top = device_.YPos(static_cast<long double>(current_y_));
    ShapeControl background;
    // Both edges are converted and then subtracted, so the right and bottom edges land where the
    // device places those positions, not a separately rounded length away.
    background.Width = device_.XPos(static_cast<long double>(current_x_) + layout_.band_width_px * 254.0L / 96.0L) - left;
    background.Height = device_.YPos(static_cast<long double>(current_y_) + static_cast<long double>(band.height)) - top;
    background.brush = Brush{kWhite, BrushStyle::bsSolid};
    background.pen.style = PenStyle::psClear;
    filter_.AcceptGraphic(left, top, background.to_graphic());

    for (const auto& control : band.controls) print_control(control);
    filter_.AcceptBand(ReportBand{band.name, band.type, current_y_, static_cast<long double>(band.height)});
    current_y_ += need;
  }

  void start_page() {
    // The old page's footer prints before the counter moves, so it still shows its own page
    // number.
    if (pages_ > 0) end_page();
    filter_.NewPage();
    // Must be raised before the header prints: print_band starts a page whenever this is 0, and
    // the header may show the page number.
    ++pages_;
    page_number_ = pages_;
    current_y_ = round_half_even(static_cast<long double>(layout_.page.top_margin));
    print_band(layout_.page_header);
    if (pages_ > 1) print_band(layout_.column_header);
  }

  void end_page() {
    // Moves straight to the footer's fixed place, however far down the detail bands came.
    current_y_ = round_half_even(footer_top());
    current_x_ = round_half_even(static_cast<long double>(layout_.page.left_margin));
    print_band(layout_.page_footer);
    filter_.EndPage();
  }

  long double page_x(const TemplateControl& c) const {
    return static_cast<long double>(current_x_) + static_cast<long double>(c.left_tenths());
  }
  long double page_y(const TemplateControl& c) const {
    return static_cast<long double>(current_y_) + static_cast<long double>(c.top_tenths());
  }

  void print_control(const TemplateControl& c) {
    switch (c.kind) {
      case ControlKind::Label:
      case ControlKind::Memo:
      case ControlKind::DbText:
      case ControlKind::Expression:
        print_text(c);
        break;
      case ControlKind::RichText:
        print_rich_text(c);
        break;
      case ControlKind::Image:
        print_image(c);
        break;
      case ControlKind::Shape:
        print_shape(c);
        break;
      case ControlKind::SealText:
        print_seal_text(c);
        break;
      case ControlKind::QrCode:
        print_qr_code(c);
        break;
    }
  }

  // The control's text into `out`, whose storage is reused from control to control.
  void control_text(const TemplateControl& c, std::u16string& out) const {
    out.clear();
    if (c.kind == ControlKind::DbText) {
      const std::string value = report_.detail().field(c.content).display_text();
      if (!platform::append_well_formed_utf8(value, out)) out = platform::utf8_to_utf16(value);
    } else if (c.kind == ControlKind::Expression) {
      out = u"Pagina " + platform::utf8_to_utf16(std::to_string(page_number_));
    } else {
      out = report_.content(c).text;
    }
  }

  void print_text(const TemplateControl& c) {
    ReportFont font = font_of(c);
    // The control's font changes only in size: looked up once for its texts.
    const FaceMeasurer measurer(measurer_, font);
    long double x = page_x(c);
    long double width = static_cast<long double>(c.width_tenths());
    const double width_px = static_cast<double>(width * kPixelsPerTenth);
    // The lines go into storage kept from control to control.
    std::size_t count = 0;
    auto add_line = [&](std::u16string_view line) {
      if (count == line_storage_.size()) line_storage_.emplace_back();
      line_storage_[count++].assign(line);
    };
    auto add_piece = [&](std::u16string_view piece) {
      // Widths add up, so a piece that fits whole is its own word wrap.
      if (c.auto_size || c.numeric || measurer.text_width(font, piece) <= width_px) {
        add_line(piece);
      } else {
        for (const auto& line : wrap_piece(piece, width_px, font, measurer)) add_line(line);
      }
    };
    // A memo prints a list of lines; the other text controls one text each.
    const LineFeeds line_feeds = c.kind == ControlKind::Memo ? LineFeeds::break_lines : LineFeeds::removed;
    control_text(c, text_storage_);
    if (text_storage_.find_first_of(u"\r\n") == std::u16string::npos) {
      add_piece(text_storage_);  // one piece: the text itself
    } else {
      for (const auto& piece : split_pieces(text_storage_, line_feeds)) add_piece(piece);
    }
    const Lines lines(line_storage_.data(), count);
    // An amount too wide for its box by the measured widths shrinks. Where
    // the target shows text at widths of its own, those choose its size and
    // place it: measured whole-pixel advances differ from them (about 10 %
    // short at 6 pt), and a right-aligned amount placed by the measure would
    // end past its box.
    bool placed_as_shown = false;
    if (c.numeric && widest_line(measurer, font, lines) > width_px) {
      if (const std::optional<double> size = shown_fitting_size(font, lines, width_px)) {
        font.size = *size;
        placed_as_shown = true;
      } else {
        font.size = fitting_size(measurer, font, lines, width_px);
      }
    }
    if (c.auto_size) {
      const long double new_width = widest_line(measurer, font, lines) * 254.0L / 96.0L;
      if (c.alignment == Alignment::taRightJustify) x += width - new_width;
      if (c.alignment == Alignment::taCenter) x += (width - new_width) / 2;
      width = new_width;
    }
    const long double y = page_y(c);
    const long double height = static_cast<long double>(c.height_tenths());
    if (c.background != kWhite) {
      ShapeControl back;
      back.Width = device_.XPos(width);
      back.Height = device_.YPos(height);
      back.brush = Brush{c.background, BrushStyle::bsSolid};
      back.pen.style = PenStyle::psClear;
      filter_.AcceptGraphic(device_.XPos(x), device_.YPos(y), back.to_graphic());
    }
    const long double line_height = measurer.line_height(font) * 254.0L / 96.0L;
    // The controls do not stretch: a line printing past the foot is dropped.
    auto fits = [&](std::size_t i, long double pitch) {
      const long double top = y + static_cast<long double>(i) * pitch;
      return !(top + line_height > y + height + 1);
    };
    long double pitch = line_height;
    if (c.kind == ControlKind::Memo) {
      // A memo closes its lines up, down to the font's em, before it drops
      // one; trailing empty lines print nothing and do not count.
      std::size_t used = lines.size();
      while (used > 1 && lines[used - 1].empty()) --used;
      if (used > 1 && !fits(used - 1, line_height)) {
        const long double em = platform::FontFace::pixel_size(font.size) * 254.0L / 96.0L;
        pitch = std::min(line_height, std::max(em, (height - line_height) / static_cast<long double>(used - 1)));
      }
    }
    long double anchor = x;
    if (c.alignment == Alignment::taRightJustify) anchor = x + width;
    if (c.alignment == Alignment::taCenter) anchor = x + width / 2;
    for (std::size_t i = 0; i < lines.size() && fits(i, pitch); ++i) {
      const long double top = y + static_cast<long double>(i) * pitch;
      const std::optional<double> shown = placed_as_shown && c.alignment != Alignment::taLeftJustify
                                              ? filter_.shown_text_width(font, lines[i])
                                              : std::nullopt;
      if (shown) {
        // Left-aligned at the pixel where the shown width, rounded up to whole
        // pixels, ends on the anchor (or centres on it).
        const int pixels = static_cast<int>(std::ceil(*shown - kWidthTolerance));
        const int left = device_.XPos(anchor) - (c.alignment == Alignment::taRightJustify ? pixels : pixels / 2);
        filter_.TextOut(static_cast<long double>(left) / device_.XFactor(), top, font, c.background,
                        Alignment::taLeftJustify, lines[i]);
        continue;
      }
      filter_.TextOut(anchor, top, font, c.background, c.alignment, lines[i]);
    }
  }

  // The shown widths of sums of integer font units carry rounding noise.
  static constexpr double kWidthTolerance = 1e-9;

  // The largest size, in half points from the font's own down to 5 pt, at
  // which every line's shown width fits the control's width (5 pt when none
  // does); nothing when the target shows text as measured.
  std::optional<double> shown_fitting_size(ReportFont font, Lines lines,
                                           double width) const {
    constexpr double kSmallest = 5;
    auto widest = [&]() -> std::optional<double> {
      double widest_width = 0;
      for (const auto& line : lines) {
        const std::optional<double> shown = filter_.shown_text_width(font, line);
        if (!shown) return std::nullopt;
        widest_width = std::max(widest_width, *shown);
      }
      return widest_width;
    };
    for (;; font.size -= 0.5) {
      const std::optional<double> w = widest();
      if (!w) return std::nullopt;
      if (font.size <= kSmallest || *w <= width + kWidthTolerance) return font.size;
    }
  }

  static int widest_line(const TextMeasurer& measurer, const ReportFont& font, Lines lines) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, measurer.text_width(font, line));
    return widest;
  }

  // Amounts and quantities are never cut: the largest size, in half points
  // down to 5 pt, at which every line fits the control's width (5 pt when
  // none does).
  static double fitting_size(const TextMeasurer& measurer, ReportFont font, Lines lines, double width) {
    constexpr double kSmallest = 5;
    while (font.size > kSmallest && widest_line(measurer, font, lines) > width) font.size -= 0.5;
    return font.size;
  }

  // The largest size, in half points from the control's down to 5 pt, at
  // which the text broken between characters fits the control's height; at
  // 5 pt what does not fit is dropped like a memo's lines.
  void print_seal_text(const TemplateControl& c) {
    constexpr double kSmallest = 5;
    ReportFont font = font_of(c);
    const FaceMeasurer measurer(measurer_, font);
    const double width_px = c.width_tenths() * static_cast<double>(kPixelsPerTenth);
    const std::u16string& text = report_.content(c).text;
    std::vector<std::u16string> lines;
    for (;; font.size -= 0.5) {
      lines.clear();
      for (auto& piece : split_pieces(text, LineFeeds::break_lines))
        for (auto& line : break_anywhere(piece, width_px, font, measurer)) lines.push_back(std::move(line));
      const int height = static_cast<int>(lines.size()) * measurer.line_height(font);
      if (height <= c.height || font.size <= kSmallest) break;
    }
    const long double x = page_x(c);
    const long double y = page_y(c);
    const long double line_height = measurer.line_height(font) * 254.0L / 96.0L;
    const long double foot = y + static_cast<long double>(c.height_tenths()) + 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const long double top = y + static_cast<long double>(i) * line_height;
      if (top + line_height > foot) break;
      filter_.TextOut(x, top, font, c.background, Alignment::taLeftJustify, lines[i]);
    }
  }

  // The modules as squares of whole points (PDF writers place rectangles on
  // whole points), the largest that let the code and its quiet zone fit the
  // control, centred in it: a light square, then one dark rectangle for each
  // run of dark modules in a row. Each corner sits a hair past its point and
  // each size is a hair more than its points, so a writer that truncates to
  // whole points gives every module the same size.
  void print_qr_code(const TemplateControl& c) {
    const auto& matrix = report_.content(c).modules;
    if (!matrix || matrix->size == 0) return;
    const long double points_per_pixel = 72.0L / (device_.XFactor() * 254.0L);
    const int span = matrix->size + 2 * matrix->quiet_zone;
    const auto box = static_cast<long double>(std::min(c.width, c.height)) * points_per_pixel;
    const int module = static_cast<int>(box / span);
    if (module < 1) throw std::runtime_error("The QR code does not fit its control " + std::string(c.name));
    const long double side = static_cast<long double>(module * span);
    const long double box_left = std::ceil(device_.XPos(page_x(c)) * points_per_pixel);
    const long double box_top = std::ceil(device_.YPos(page_y(c)) * points_per_pixel);
    const long double left = box_left + std::floor((c.width * points_per_pixel - side) / 2);
    const long double top = box_top + std::floor((c.height * points_per_pixel - side) / 2);
    constexpr long double kHair = 0.001L;
    auto pixels = [&](long double points) { return static_cast<int>(std::ceil(points / points_per_pixel + kHair)); };
    auto at = [&](long double points) { return points / points_per_pixel + kHair; };
    ShapeControl light(pixels(side), pixels(side));
    light.brush = Brush{kWhite, BrushStyle::bsSolid};
    light.pen.style = PenStyle::psClear;
    filter_.AcceptGraphic(at(left), at(top), light.to_graphic());
    const int origin = matrix->quiet_zone * module;
    for (int y = 0; y < matrix->size; ++y) {
      for (int x = 0; x < matrix->size;) {
        if (!matrix->at(x, y)) {
          ++x;
          continue;
        }
        int run = 1;
        while (x + run < matrix->size && matrix->at(x + run, y)) ++run;
        ShapeControl dark(pixels(run * module), pixels(module));
        dark.brush = Brush{kBlack, BrushStyle::bsSolid};
        dark.pen.style = PenStyle::psClear;
        filter_.AcceptGraphic(at(left + origin + x * module), at(top + origin + y * module), dark.to_graphic());
        x += run;
      }
    }
  }

  void print_rich_text(const TemplateControl& c) {
    const int scale = std::clamp(options_.rich_text_scale, 1, 4);
    if (options_.rich_text_as_text) {
      // The bitmap's background, which the text no longer paints.
      if (c.background != kWhite) {
        ShapeControl back;
        back.Width = c.width;
        back.Height = c.height;
        back.brush = Brush{c.background, BrushStyle::bsSolid};
        back.pen.style = PenStyle::psClear;
        filter_.AcceptGraphic(device_.XPos(page_x(c)), device_.YPos(page_y(c)), back.to_graphic());
      }
      // Set once: the text does not change from page to page.
      auto& layout = rich_text_layouts_[&c];
      if (!layout)
        layout = std::make_unique<const RichTextLayout>(
            layout_rich_text(report_.content(c).text, font_of(c), c.width, c.height, scale, fonts_));
      print_rich_text_lines(filter_, page_x(c), page_y(c), *layout, font_of(c), c.background);
      return;
    }
    // Rich texts do not change from page to page: rasterise each once.
    auto& picture = rich_texts_[&c];
    if (!picture)
      picture = std::make_shared<const platform::RgbBitmap>(
          render_rich_text(report_.content(c).text, font_of(c), c.width, c.height, scale, c.background, fonts_));
    ImageControl image(c.width, c.height);
    image.Picture = picture;
    if (picture->width() > c.width || picture->height() > c.height) {
      // The bitmap carries several samples per pixel (the scale, or more for
      // a text set smaller than its font); the writer maps it back into the
      // control's box.
      image.Stretch = true;
      image.Tag = device::kOwnSizeTag;
    }
    filter_.AcceptGraphic(device_.XPos(page_x(c)), device_.YPos(page_y(c)), image.to_graphic());
  }

  void print_image(const TemplateControl& c) {
    ImageControl image(c.width, c.height);
    // The bitmap is shared with the report's content, so repeating the image on each page copies
    // no pixels.
    image.Picture = report_.content(c).picture;
    filter_.AcceptGraphic(device_.XPos(page_x(c)), device_.YPos(page_y(c)), image.to_graphic());
  }

  void print_shape(const TemplateControl& c) {
    PdfShape shape;
    // The width goes from tenths to whole pixels, 1000 becoming 378, while the height is already
    // in pixels.
    shape.Width = static_cast<int>(round_half_even(static_cast<long double>(c.width_tenths()) * kPixelsPerTenth));
    shape.Height = c.height;
    shape.brush = Brush{c.brush, BrushStyle::bsSolid};
    shape.pen.style = PenStyle::psClear;
    shape.ShapeType = skRectangle;
    filter_.AcceptGraphic(device_.XPos(page_x(c)), device_.YPos(page_y(c)), shape.to_graphic());
  }

  Report& report_;
  device::ExportFilter& filter_;
  const TextMeasurer& measurer_;
  // A text control's text and lines, their storage reused from control to control.
  std::u16string text_storage_;
  std::vector<std::u16string> line_storage_;
  const platform::FontProvider& fonts_;
  RenderOptions options_;
  const ReportTemplate& layout_;
  const ReportDevice& device_;
  long long current_x_ = 0;
  long long current_y_ = 0;
  int pages_ = 0;
  int page_number_ = 0;
  std::map<const TemplateControl*, std::shared_ptr<const platform::RgbBitmap>> rich_texts_;
  std::map<const TemplateControl*, std::unique_ptr<const RichTextLayout>> rich_text_layouts_;
};

}  // namespace

void Render(Report& report, device::ExportFilter& filter, const TextMeasurer& measurer,
            const platform::FontProvider& fonts, RenderOptions options) {
  Renderer(report, filter, measurer, fonts, options).run();
}

}  // namespace nimbra::report
