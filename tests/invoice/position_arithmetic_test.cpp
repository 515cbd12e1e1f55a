// Every position and size number of an invoice's content streams against a
// small model of the writer's arithmetic, computed here on its own: 80-bit
// extended values, each product left to right and rounded, the constants at
// their nearest extended values, "%d" numbers truncated toward zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "invoice_packets.h"
#include "pdf/pdf_document_filter.h"
#include "pdf/pdf_test_support.h"
#include "report/band_renderer.h"
#include "invoice/invoice_report.h"

namespace nimbra::invoice {

using device::ReportFont;
using device::Color;
using device::Alignment;
using device::Graphic;
using device::GraphicKind;
using device::PenStyle;
using report::Render;
using report::FontMeasurer;
using report::RenderOptions;
namespace {

using X = long double;

// Renders invoices through a writer that notes the renderer's calls before passing them on, then
// works out from those notes which numbers the PDF should contain and compares them with the
// numbers parsed from its content streams. Text and graphics are kept in separate lists per page,
// so order counts within each list but not between them. The comparison depends on rounding in the
// last bit, hence the check here: where long double has 53 or 113 bits of mantissa, the file does
// not compile.
static_assert(sizeof(X) >= 10 && std::numeric_limits<X>::digits == 64, "the model needs 80-bit extended values");

// 72 / 25.4 = 360 / 127 rounded to 64 bits of mantissa, written out.
constexpr X kPointsPerMm = 0xB56AD5AB56AD5AB5p-62L;
constexpr X kTenth = 0.1L;  // the nearest extended value of 0.1
// An inch is 254 tenths of a millimetre and 96 pixels.
constexpr X kPixelsPerTenth = 96.0L / 254.0L;

long long d(X v) { return static_cast<long long>(std::trunc(v)); }  // "%d"

// Built with the same font name as the provider in render(), so that the text widths the model
// subtracts come from the same faces.
const platform::FontProvider& fonts() {
  static platform::FontProvider provider("Nimbus Sans");
  return provider;
}

// The writer, with every call the renderer makes written down first.
struct Drawn {
  enum Kind { Text, Rule, Shape, Image } kind = Text;
  // The unit depends on the kind: tenths of a millimetre for text, pixels for graphics. The model
  // converts only the former.
  X x = 0, y = 0;               // as the renderer passes them
  int width = 0, height = 0;    // control, pixels
  ReportFont font;
  Alignment alignment = Alignment::taLeftJustify;
  std::u16string text;
  GraphicKind shape = GraphicKind::Rectangle;
  int pen_width = 1;
  bool pen_visible = true;
  int picture_width = 0, picture_height = 0;
  bool own_size = false;        // Tag 999
  int page = 0;
};

class RecordingWriter : public pdf::PdfDocumentFilter {
 public:
  std::vector<Drawn> drawn;
  // Pages begun so far. Items recorded before the first NewPage carry 0, and the model skips them.
  int page = 0;

  void NewPage() override {
    ++page;
    PdfDocumentFilter::NewPage();
  }
  void TextOut(long double x, long double y, const ReportFont& font, Color background, Alignment alignment,
               std::u16string_view text) override {
    Drawn item;
    item.x = x;
    item.y = y;
    item.font = font;
    item.alignment = alignment;
    // Copied because a view need not stay valid after the call, while the record is read after
    // rendering.
    item.text = std::u16string(text);
    item.page = page;
    drawn.push_back(item);
    PdfDocumentFilter::TextOut(x, y, font, background, alignment, text);
  }
  void AcceptGraphic(long double x, long double y, const Graphic& graphic) override {
    Drawn item;
    item.kind = Drawn::Shape;
    item.x = x;
    item.y = y;
    item.width = graphic.width;
    item.height = graphic.height;
    item.page = page;
    item.shape = graphic.kind;
    item.pen_width = graphic.pen.width;
    item.pen_visible = graphic.pen.style != PenStyle::psClear;
    if (graphic.kind == GraphicKind::Rule) {
      item.kind = Drawn::Rule;
    } else if (graphic.kind == GraphicKind::Image) {
      item.kind = Drawn::Image;
      // Without a picture the own-size flag stays false, so the model never divides by a picture
      // size of zero.
      if (graphic.picture && !graphic.picture->empty()) {
        item.picture_width = graphic.picture->width();
        item.picture_height = graphic.picture->height();
        item.own_size = graphic.tag == device::kOwnSizeTag;
      }
    }
    drawn.push_back(item);
    PdfDocumentFilter::AcceptGraphic(x, y, graphic);
  }
};

// The numbers the model expects, per page: text positions, then graphics.
struct Numbers {
  std::vector<long long> text, graphics;
};

std::vector<Numbers> model(const std::vector<Drawn>& drawn, X page_length_tenths) {
  const X millimetres = 1.0L / (kPixelsPerTenth * 10.0L);
  // Do not shorten this to 0.75: 4 pixels come to just under 3 points and print as 2.
  const X h = millimetres * kPointsPerMm;  // one unit in the last place below 0.75
  const X v = h;
  const X page_height = static_cast<X>(std::llrint(page_length_tenths)) * kTenth * kPointsPerMm;
  std::vector<Numbers> pages;
  for (const Drawn& item : drawn) {
    if (item.page < 1) continue;
    // Grows to the highest page that has an item; pages skipped on the way get empty lists, and an
    // empty last page gets none.
    if (pages.size() < static_cast<std::size_t>(item.page)) pages.resize(static_cast<std::size_t>(item.page));
    Numbers& out = pages[static_cast<std::size_t>(item.page - 1)];
    if (item.kind == Drawn::Text) {
      // Text snaps to whole pixels before it becomes points: an anchor at 100 tenths is 37.8
      // pixels, becomes 38, and prints as 28. Graphics further down keep their fractions.
      long long px = std::llrint(item.x * kPixelsPerTenth);
      const long long py = std::llrint(item.y * kPixelsPerTenth);
      if (item.alignment != Alignment::taLeftJustify) {
        const auto font = fonts().resolve(item.font.name, item.font.bold, item.font.italic);
        const int width = font.face->text_width(item.text, item.font.size, 96);
        // Centred text moves by whole pixels, since the halving is an integer division: a width of
        // 15 shifts it by 7.
        px -= item.alignment == Alignment::taRightJustify ? width : width / 2;
      }
      const X x = static_cast<X>(px) * h;
      // PDF counts y from the bottom of the page, so the font size and the distance from the top
      // are added first and then taken off the height. Regrouping the terms could change the last
      // bit.
      const X y = page_height - (static_cast<X>(item.font.size) + static_cast<X>(py) * v);
      out.text.insert(out.text.end(), {d(x), d(y)});
      continue;
    }
    const X x = item.x * h;
    const X top = page_height - item.y * v;
    if (item.kind == Drawn::Image) {
      const bool own = item.own_size;
      // With its own size, a picture 200 pixels wide in a control of 100 has scale 0.5 and comes
      // to just under 75 points, printed as 74. Otherwise the control's size stands in for the
      // bitmap and the scale is 1.
      const X bitmap_w = own ? item.picture_width : item.width;
      const X bitmap_h = own ? item.picture_height : item.height;
      const X xscale = own ? static_cast<X>(item.width) / bitmap_w : static_cast<X>(item.width) / bitmap_w;
      const X yscale = own ? static_cast<X>(item.height) / bitmap_h : static_cast<X>(item.height) / bitmap_h;
      // Computed from the sum of y and height in pixels, not as top minus height in points,
      // because the two can round differently.
      const X bottom = page_height - (item.y + static_cast<X>(item.height)) * v;
      out.graphics.insert(out.graphics.end(), {d(bitmap_w * h * xscale), d(bitmap_h * h * yscale), d(x), d(bottom)});
      continue;
    }
    const X w = static_cast<X>(item.width) * h;
    const X ht = static_cast<X>(item.height) * h;
    const GraphicKind shape = item.kind == Drawn::Rule ? GraphicKind::HorizontalLine : item.shape;
    // A shape with a visible pen is expected twice in the stream, with the same numbers both
    // times; a rule or a shape with a clear pen, once.
    const int passes = item.kind == Drawn::Rule ? 1 : (item.pen_visible ? 2 : 1);
    for (int pass = 0; pass < passes; ++pass) {
      switch (shape) {
        case GraphicKind::Rectangle: out.graphics.insert(out.graphics.end(), {d(x), d(top - ht), d(w), d(ht)}); break;
        case GraphicKind::HorizontalLine:
          out.graphics.insert(out.graphics.end(), {d(x), d(top - ht / 2), d(x + w), d(top - ht / 2)});
          break;
        case GraphicKind::VerticalLine:
          out.graphics.insert(out.graphics.end(), {d(x + w / 2), d(top - ht), d(x + w / 2), d(top)});
          break;
        case GraphicKind::TopAndBottom:
          out.graphics.insert(out.graphics.end(), {d(x), d(top), d(x + w), d(top), d(x), d(top - ht), d(x + w), d(top - ht)});
          break;
        case GraphicKind::LeftAndRight:
          out.graphics.insert(out.graphics.end(), {d(x), d(top - ht), d(x), d(top), d(x + w), d(top - ht), d(x + w), d(top)});
          break;
        case GraphicKind::RoundRect: break;  // writes nothing
        default: ADD_FAILURE() << "the model has no shape " << static_cast<int>(shape);
      }
    }
  }
  return pages;
}

// The numbers of the positioning lines of one content stream, in order: the
// Tm lines of the text block; the re, m/l, and cm lines of the graphics block.
Numbers written_numbers(const std::string& content) {
  // Lines are told apart by word count and operator position, and those that fit no pattern are
  // skipped.
  Numbers out;
  for (const std::string& line : test::split_lines(content)) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    auto n = [&](std::size_t i) { return std::stoll(w[i]); };
    // At least 7 words, because the text to show follows on the same line and may contain spaces.
    // " 1 0 0 1 17 686 Tm (Cliente) Tj" gives 17 and 686.
    if (w.size() >= 7 && w[6] == "Tm") {
      out.text.insert(out.text.end(), {n(4), n(5)});
    } else if (w.size() == 6 && w[4] == "re") {
      out.graphics.insert(out.graphics.end(), {n(0), n(1), n(2), n(3)});
    } else if (w.size() == 7 && w[2] == "m" && w[5] == "l") {
      out.graphics.insert(out.graphics.end(), {n(0), n(1), n(3), n(4)});
    } else if (w.size() == 8 && w[0] == "q" && w[7] == "cm") {
      // Takes width, height, x and bottom, the order in which the model lists an image, and leaves
      // out the two matrix entries between width and height.
      out.graphics.insert(out.graphics.end(), {n(1), n(4), n(5), n(6)});
    }
  }
  return out;
}

struct Rendered {
  std::vector<Drawn> drawn;
  std::string pdf;
  X page_length = 0;
};

// The writer, the measurer and the renderer share one font provider, and the writer gets it before
// rendering starts. The stream's bytes are read after Render and copied, so the result outlives
// the local writer.
Rendered render(int rows) {
  static const auto provider = std::make_shared<const platform::FontProvider>("Nimbus Sans");
  InvoiceReport report;
  report.cdsFactura().load_packet(test::header_packet());
  report.cdsFacturaDetalle().load_packet(test::detail_packet(rows));
  report.content("Image1").picture = std::make_shared<const platform::RgbBitmap>(200, 100, platform::kBlack);
  RecordingWriter writer;
  writer.set_font_provider(provider);
  FontMeasurer measurer(*provider);
  Render(report, writer, measurer, *provider, RenderOptions{});
  const auto& bytes = writer.Stream()->bytes;
  return {writer.drawn, std::string(bytes.begin(), bytes.end()), report.Page().Length};
}

TEST(PositionArithmetic, ContentStreamsMatchTheExtendedModelNumberForNumber) {
  for (const auto& [rows, pages] : {std::pair{3, 1}, std::pair{45, 3}}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    const Rendered r = render(rows);
    const std::vector<Numbers> expected = model(r.drawn, r.page_length);
    // Must be an ASSERT: the loop below indexes expected by page and would run past its end if the
    // model had fewer pages.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(pages));
    std::size_t compared = 0;
    for (int page = 0; page < pages; ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      // The pages' content streams are objects 5, 7 and 9.
      const Numbers written = written_numbers(test::stream_of_object(r.pdf, 5 + 2 * page));
      EXPECT_EQ(written.text, expected[static_cast<std::size_t>(page)].text);
      EXPECT_EQ(written.graphics, expected[static_cast<std::size_t>(page)].graphics);
      compared += written.text.size() + written.graphics.size();
    }
    // Two empty lists would also compare equal, so this demands more than 150 numbers for one page
    // and more than 450 for three.
    EXPECT_GT(compared, 150u * static_cast<std::size_t>(pages));  // the lines were found
  }
}

// The whole products that the arithmetic moves one unit down, as the migrated
// invoices show them.
TEST(PositionArithmetic, WholeProductsTruncateOneLower) {
  const Rendered r = render(20);
  const std::string page = test::stream_of_object(r.pdf, 5);
  // Plain substring searches: spacing and operators must match as well as the numbers.
  for (const char* line : {"17 629 575 144 re f", "522 610 71 18 re f", " 1 0 0 1 17 686 Tm (Cliente) Tj"})
    EXPECT_NE(page.find(line), std::string::npos) << line;
  // Eleven inches are 792 points; the height just below that truncates to 791.
  EXPECT_NE(r.pdf.find("/MediaBox [0 0 612 791]"), std::string::npos);
}

}  // namespace
}  // namespace nimbra::invoice
