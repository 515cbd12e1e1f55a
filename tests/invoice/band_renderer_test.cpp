#include "report/band_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "invoice_packets.h"
#include "platform/code_page.h"
#include "recording_filter.h"
#include "invoice/invoice_pdf.h"
#include "invoice/invoice_report.h"
#include "invoice/invoice_template.h"

namespace nimbra::invoice {

using device::Alignment;
using device::GraphicKind;
using device::kWhite;
using device::kBlack;
using report::Render;
using invoice::InvoiceReport;

using report::FontMeasurer;
using report::RenderOptions;
namespace {

using test::Call;
using test::RecordingFilter;

constexpr long double kTenths = 254.0L / 96.0L;

const platform::FontProvider& fonts() {
  static platform::FontProvider provider("Nimbus Sans");
  return provider;
}

std::unique_ptr<RecordingFilter> render(int rows, const std::string& description = "Producto",
                                        RenderOptions options = {}) {
  InvoiceReport report;
  report.cdsFactura().load_packet(test::header_packet());
  report.cdsFacturaDetalle().load_packet(test::detail_packet(rows, description));
  auto filter = std::make_unique<RecordingFilter>();
  FontMeasurer measurer(fonts());
  Render(report, *filter, measurer, fonts(), options);
  return filter;
}

bool has_text(const std::vector<Call>& texts, std::u16string_view text) {
  for (const auto& c : texts)
    if (c.text == text) return true;
  return false;
}

TEST(BandRenderer, RowsBreakIntoPagesOfTwenty) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {20, 1}, {21, 2}, {40, 2}, {41, 3}};
  for (const auto& [rows, pages] : cases) {
    const auto f = render(rows);
    EXPECT_EQ(f->count(Call::NewPage), pages) << rows;
    // One EndPage before any page, then one per page.
    EXPECT_EQ(f->count(Call::EndPage), pages + 1) << rows;
    ASSERT_EQ(f->calls.front().kind, Call::Start);
    EXPECT_EQ(f->calls.front().x, 2159);
    EXPECT_EQ(f->calls.front().y, 2794);
    EXPECT_EQ(f->calls.back().kind, Call::Finish);
    // One AcceptBand per band printed: per page header and footer, the column
    // header when there are rows (on every page), and one detail band per row
    // (one empty one without rows).
    EXPECT_EQ(f->count(Call::Band), 2 * pages + (rows > 0 ? pages + rows : 1)) << rows;
    for (int page = 1; page <= pages; ++page) {
      const auto texts = f->page_texts(page);
      EXPECT_TRUE(has_text(texts, u"Factura")) << rows << " page " << page;       // page header
      EXPECT_TRUE(has_text(texts, u"Sub Total:")) << rows << " page " << page;    // page footer
      EXPECT_EQ(has_text(texts, u"Cantidad"), rows > 0) << rows << " page " << page;  // column header
      EXPECT_EQ(texts.back().text, u"Pagina " + platform::utf8_to_utf16(std::to_string(page)));
    }
  }
}

TEST(BandRenderer, BandsSitWhereThePageArithmeticPutsThem) {
  const auto f = render(21);
  const auto page1 = f->page_texts(1);
  auto top_of = [](const std::vector<Call>& texts, std::u16string_view text) -> long double {
    for (const auto& c : texts)
      if (c.text == text) return c.y;
    return -1;
  };
  EXPECT_NEAR(static_cast<double>(top_of(page1, u"Factura")), static_cast<double>(64 + 4 * kTenths), 1e-9);
  EXPECT_NEAR(static_cast<double>(top_of(page1, u"Cantidad")), static_cast<double>(575 + 5 * kTenths), 1e-9);
  for (int k : {0, 1, 19})
    EXPECT_NEAR(static_cast<double>(top_of(page1, u"Producto " + platform::utf8_to_utf16(std::to_string(k + 1)))),
                static_cast<double>(639 + 64 * k + 2 * kTenths), 1e-9);
  EXPECT_NEAR(static_cast<double>(top_of(page1, u"Sub Total:")), static_cast<double>(1966 + 6 * kTenths), 1e-9);
  const auto page2 = f->page_texts(2);
  EXPECT_NEAR(static_cast<double>(top_of(page2, u"Producto 21")), static_cast<double>(639 + 2 * kTenths), 1e-9);
}

// Every band of the invoice against the page arithmetic: a page's first band
// at the top margin, each next one the rounded height of the one before
// further down, the footer at the footer's top; the band's background, the
// first graphic after the band before, at (XPos(CurrentX), YPos(top)).
TEST(BandRenderer, BandTopsAndBackgroundsFollowThePageArithmetic) {
  const auto f = render(45);
  const report::ReportTemplate& layout = invoice_template();
  const device::ReportDevice screen;
  const long long top_margin = std::llrint(layout.page.top_margin);
  const long long footer_top =
      std::llrint(layout.page.length - layout.page.bottom_margin - layout.page_footer.height);
  long long expected_top = 0;
  int bands = 0, backgrounds = 0;
  const Call* background = nullptr;
  bool after_band = true;
  for (const Call& c : f->calls) {
    if (c.kind == Call::NewPage) {
      expected_top = top_margin;
      after_band = true;
    } else if (c.kind == Call::Graphic && after_band) {
      background = &c;
      after_band = false;
    } else if (c.kind == Call::Band) {
      const test::BandRecord& band = c.band;
      SCOPED_TRACE(band.name + " on page " + std::to_string(c.page));
      ++bands;
      EXPECT_EQ(band.top, band.type == device::BandType::PageFooter ? footer_top : expected_top);
      expected_top = band.top + std::llrint(band.height);
      ASSERT_NE(background, nullptr);
      EXPECT_EQ(background->page, c.page);
      EXPECT_EQ(background->x, screen.XPos(std::llrint(layout.page.left_margin)));
      EXPECT_EQ(background->y, screen.YPos(band.top));
      EXPECT_EQ(background->graphic.height, screen.YPos(band.top + band.height) - background->y);
      EXPECT_EQ(background->graphic.brush.color, kWhite);
      ++backgrounds;
      background = nullptr;
      after_band = true;
    }
  }
  EXPECT_EQ(f->count(Call::NewPage), 3);
  EXPECT_EQ(bands, 3 * 3 + 45);
  EXPECT_EQ(backgrounds, bands);
}

TEST(BandRenderer, EveryBandStartsWithItsWhiteBackground) {
  const auto f = render(1);
  // Page header background first: x = XPos(64) = 24, y = 24, 768 x 193 px.
  auto it = std::find_if(f->calls.begin(), f->calls.end(), [](const Call& c) { return c.kind == Call::Graphic; });
  ASSERT_NE(it, f->calls.end());
  EXPECT_EQ(it->graphic.kind, GraphicKind::Rectangle);
  EXPECT_EQ(it->x, 24);
  EXPECT_EQ(it->y, 24);
  EXPECT_EQ(it->graphic.width, 768);
  EXPECT_EQ(it->graphic.height, 193);
  EXPECT_EQ(it->graphic.brush.color, kWhite);
  EXPECT_EQ(it->graphic.brush.style, device::BrushStyle::bsSolid);
  EXPECT_EQ(it->graphic.pen.style, device::PenStyle::psClear);
}

TEST(BandRenderer, ColumnTitlesGetBlackBoxesAndRightAlignedAmountsKeepTheirEdge) {
  const auto f = render(1);
  // The column header's calls: those after the page header's AcceptBand up to its own.
  std::vector<Call> column_header;
  int bands = 0;
  for (const auto& c : f->calls) {
    if (c.kind == Call::Band && ++bands == 2) break;
    if (bands == 1 && c.kind != Call::Band) column_header.push_back(c);
  }
  int rectangles = 0, title_boxes = 0;
  for (std::size_t i = 0; i < column_header.size(); ++i) {
    const Call& c = column_header[i];
    if (c.kind != Call::Graphic) continue;
    EXPECT_EQ(c.graphic.kind, GraphicKind::Rectangle);
    ++rectangles;
    // A box right before a title is the title's black background.
    if (i + 1 < column_header.size() && column_header[i + 1].kind == Call::Text) {
      EXPECT_EQ(c.graphic.brush.color, kBlack) << platform::utf16_to_utf8(column_header[i + 1].text);
      ++title_boxes;
    }
  }
  EXPECT_EQ(title_boxes, 5);
  EXPECT_EQ(rectangles, 1 + 9 + 5);  // the band's background, nine shapes, the titles' boxes
  for (const auto& c : f->texts()) {
    if (c.text.starts_with(u"$")) {
      EXPECT_EQ(c.alignment, Alignment::taRightJustify);
    }
  }
  // The footer amounts end on x = 64 + 760 px.
  for (const auto& c : f->page_texts(1)) {
    if (c.text == u"$1,234.50") {
      EXPECT_NEAR(static_cast<double>(c.x), static_cast<double>(64 + 760 * kTenths), 1e-9);
    }
  }
}

TEST(BandRenderer, ImageAndRichTextsGoAsPictures) {
  const auto f = render(0);
  int images = 0, with_picture = 0;
  for (const auto& c : f->calls) {
    if (c.kind != Call::Graphic || c.graphic.kind != GraphicKind::Image) continue;
    ++images;
    with_picture += c.graphic.picture != nullptr;
  }
  EXPECT_EQ(images, 3);        // Image1, rtfSello, rtfCadenaOriginal
  EXPECT_EQ(with_picture, 2);  // no logo: Image1 has none
}

TEST(BandRenderer, RichTextScaleMultipliesTheBitmapAndMapsItBack) {
  for (int scale : {1, 3}) {
    RenderOptions options;
    options.rich_text_scale = scale;
    const auto f = render(0, "Producto", options);
    for (const auto& c : f->calls) {
      if (c.kind != Call::Graphic || c.graphic.kind != GraphicKind::Image || !c.graphic.picture) continue;
      EXPECT_EQ(c.graphic.picture->width(), c.graphic.width * scale);  // control width in pixels times the scale
      // The writer scales it back into the box.
      EXPECT_EQ(c.graphic.stretch && c.graphic.tag == device::kOwnSizeTag, scale > 1);
    }
  }
}

TEST(BandRenderer, ALongDescriptionPrintsOnlyItsFirstLine) {
  const auto f = render(1, std::string(30, 'x') + " " + std::string(200, 'y'));
  int lines = 0;
  for (const auto& c : f->texts())
    if (!c.text.empty() && (c.text[0] == u'x' || c.text[0] == u'y')) ++lines;
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace nimbra::invoice
