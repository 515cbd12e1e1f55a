// Page breaks and band positions on a small layout made for them: bands
// without controls whose heights put the fifth detail band's bottom exactly
// on the page footer's top, and whose halves show how heights round.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/font_provider.h"
#include "recording_filter.h"
#include "report/band_renderer.h"
#include "report/report.h"

namespace nimbra::report {
namespace {

using device::BandType;
using device::GraphicKind;
using test::BandRecord;
using test::Call;
using test::RecordingFilter;

// Page 1000 long with margins of 50 (the top one rounds to 50): the footer
// (100) starts at 850. Header 100.5 and column header 50.5 round to 100 and
// 50, so the details start at 200 and the fifth, 130 high, ends at 850.
ReportTemplate crafted_layout() {
  ReportTemplate t;
  t.page.length = 1000;
  t.page.top_margin = 50.4;
  t.page.bottom_margin = 50;
  t.page.left_margin = 30.5;  // CurrentX rounds to 30
  t.band_width_px = 300;
  t.page_header = {"Header", BandType::PageHeader, 38, 100.5, {}};
  t.column_header = {"Columns", BandType::ColumnHeader, 19, 50.5, {}};
  t.detail = {"Detail", BandType::Detail, 49, 130, {}};
  t.page_footer = {"Footer", BandType::PageFooter, 38, 100, {}};
  return t;
}

class LayoutReport : public Report {
 public:
  explicit LayoutReport(int rows) : layout_(crafted_layout()), detail_("Detail") {
    data::DataPacket packet;  // rows without columns: the details print nothing
    packet.rows.resize(static_cast<std::size_t>(rows));
    detail_.open(std::move(packet));
  }
  const ReportTemplate& layout() const noexcept override { return layout_; }
  data::DataSet& detail() noexcept override { return detail_; }
  const ControlContent& content(const TemplateControl&) const override { return content_; }
  const device::ReportDevice& Device() const override { return device_; }
  const device::PageSetup& Page() const override { return page_; }

 private:
  ReportTemplate layout_;
  data::DataSet detail_;
  ControlContent content_;
  device::ReportDevice device_;
  device::PageSetup page_;
};

std::unique_ptr<RecordingFilter> render(LayoutReport& report) {
  static const platform::FontProvider fonts("Nimbus Sans");
  auto filter = std::make_unique<RecordingFilter>();
  FontMeasurer measurer(fonts);
  Render(report, *filter, measurer, fonts);
  return filter;
}

struct PlacedBand {
  int page;
  BandType type;
  long long top;
  bool operator==(const PlacedBand&) const = default;
};

std::vector<PlacedBand> placed_bands(const RecordingFilter& filter) {
  std::vector<PlacedBand> out;
  for (const Call& c : filter.of_kind(Call::Band)) out.push_back({c.page, c.band.type, c.band.top});
  return out;
}

void PrintTo(const PlacedBand& b, std::ostream* os) {
  *os << "{page " << b.page << ", type " << static_cast<int>(b.type) << ", top " << b.top << "}";
}

TEST(BandLayout, ABandEndingOnTheFooterStaysOnItsPage) {
  for (const auto& [rows, pages] : {std::pair{5, 1}, std::pair{6, 2}}) {
    SCOPED_TRACE(rows);
    LayoutReport report(rows);
    const auto f = render(report);
    EXPECT_EQ(f->count(Call::NewPage), pages);
    int first_page_details = 0;
    for (const PlacedBand& b : placed_bands(*f)) first_page_details += b.type == BandType::Detail && b.page == 1;
    EXPECT_EQ(first_page_details, 5);
  }
}

TEST(BandLayout, TopsAdvanceByRoundedHeightsAndBackgroundsSitOnThem) {
  LayoutReport report(6);
  const auto f = render(report);
  const std::vector<PlacedBand> expected = {
      {1, BandType::PageHeader, 50}, {1, BandType::ColumnHeader, 150}, {1, BandType::Detail, 200},
      {1, BandType::Detail, 330},    {1, BandType::Detail, 460},       {1, BandType::Detail, 590},
      {1, BandType::Detail, 720},    {1, BandType::PageFooter, 850},   {2, BandType::PageHeader, 50},
      {2, BandType::ColumnHeader, 150}, {2, BandType::Detail, 200},    {2, BandType::PageFooter, 850},
  };
  EXPECT_EQ(placed_bands(*f), expected);

  // Without controls, every graphic is the background of the band that follows it.
  const std::vector<Call> bands = f->of_kind(Call::Band);
  const std::vector<Call> graphics = f->of_kind(Call::Graphic);
  ASSERT_EQ(graphics.size(), bands.size());
  const device::ReportDevice& device = report.Device();
  const int left = device.XPos(30);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const BandRecord& band = bands[i].band;
    const Call& back = graphics[i];
    SCOPED_TRACE(band.name + " at " + std::to_string(band.top));
    EXPECT_EQ(back.page, bands[i].page);
    EXPECT_EQ(back.x, left);
    EXPECT_EQ(back.y, device.YPos(static_cast<long double>(band.top)));
    EXPECT_EQ(back.graphic.kind, GraphicKind::Rectangle);
    EXPECT_EQ(back.graphic.width, device.XPos(30 + 300 * 254.0L / 96.0L) - left);
    EXPECT_EQ(back.graphic.height, device.YPos(static_cast<long double>(band.top) + band.height) - back.y);
    EXPECT_EQ(back.graphic.brush.color, device::kWhite);
    EXPECT_EQ(back.graphic.brush.style, device::BrushStyle::bsSolid);
    EXPECT_EQ(back.graphic.pen.style, device::PenStyle::psClear);
  }
}

}  // namespace
}  // namespace nimbra::report
