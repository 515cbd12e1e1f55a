/*
 * Checks how text is split into pieces and how a piece is wrapped to a width in pixels. The fixed
 * measurer makes each width plain arithmetic, so the expected lines do not depend on an installed
 * font.
 */
#include "report/text_layout.h"

#include <gtest/gtest.h>

namespace nimbra::report {
namespace {

// Every character 10 pixels wide, lines 15 pixels high.
class FixedMeasurer : public TextMeasurer {
 public:
  int text_width(const ReportFont&, std::u16string_view text) const override {
    return 10 * static_cast<int>(text.size());
  }
  int line_height(const ReportFont&) const override { return 15; }
};

TEST(TextLayout, PiecesSplitAtCarriageReturnsAndDropLineFeeds) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(split_pieces(u""), V{u""});
  EXPECT_EQ(split_pieces(u"a\r\nb"), (V{u"a", u"b"}));
  EXPECT_EQ(split_pieces(u"a\nb"), V{u"ab"});
  EXPECT_EQ(split_pieces(u"a\r\n"), (V{u"a", u""}));
}

TEST(TextLayout, WrapsAtSpacesAndHyphensAndCutsWordsTooWide) {
  using V = std::vector<std::u16string>;
  const FixedMeasurer m;
  const ReportFont f;
  // "uno dos " takes 8 x 10 = 80 pixels, its trailing space included, so a line may fill the width
  // exactly.
  EXPECT_EQ(wrap_piece(u"uno dos tres", 80, f, m), (V{u"uno dos ", u"tres"}));
  EXPECT_EQ(wrap_piece(u"media-noche", 60, f, m), (V{u"media-", u"noche"}));
  // A word wider than the control is cut; its rest is not printed.
  EXPECT_EQ(wrap_piece(u"ab abcdefghij cd", 50, f, m), (V{u"ab ", u"abcde", u"cd"}));
  EXPECT_EQ(wrap_piece(u"", 50, f, m), V{u""});
  // No character fits in 5 pixels, yet the piece still gives one line, an empty one.
  EXPECT_EQ(wrap_piece(u"abc", 5, f, m), V{u""});
}

}  // namespace
}  // namespace nimbra::report
