// What each graphic report control hands to AcceptGraphic.
#include "report/report_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace nimbra::report {
namespace {

using device::GraphicKind;

// Both shape controls take the same enum, so each pair of the table is checked through PdfShape's
// ShapeType and again through ShapeControl's Shape; a mapping changed in just one of them fails
// here. Note the row where the names swap their order: skRightAndLeft gives LeftAndRight.
TEST(ReportControls, ShapeTypesBecomeTheirKinds) {
  const std::pair<ControlShapeType, GraphicKind> cases[] = {
      {skRectangle, GraphicKind::Rectangle},       {skCircle, GraphicKind::Ellipse},
      {skVertLine, GraphicKind::VerticalLine},     {skHorLine, GraphicKind::HorizontalLine},
      {skTopAndBottom, GraphicKind::TopAndBottom}, {skRightAndLeft, GraphicKind::LeftAndRight},
      {skRoundRect, GraphicKind::RoundRect},       {skLeftDiagonal, GraphicKind::LeftDiagonal},
      {skRightDiagonal, GraphicKind::RightDiagonal},
  };
  for (const auto& [type, kind] : cases) {
    // Names the row in a failure message by the enum's number, since the loop's lines are the same
    // for each pair.
    SCOPED_TRACE(static_cast<int>(type));
    PdfShape pdf_shape;
    pdf_shape.ShapeType = type;
    EXPECT_EQ(pdf_shape.to_graphic().kind, kind);
    ShapeControl shape;
    shape.Shape = type;
    EXPECT_EQ(shape.to_graphic().kind, kind);
  }
}

TEST(ReportControls, SizePenAndBrushGoAlong) {
  const Pen pen{{1, 2, 3}, 4, PenStyle::psDash};
  const Brush brush{{5, 6, 7}, BrushStyle::bsClear};
  // The 30 and 20 expected here are the sizes given to the three controls below; pen and brush are
  // compared field by field.
  auto check = [&](const Graphic& g, GraphicKind kind) {
    EXPECT_EQ(g.kind, kind);
    EXPECT_EQ(g.width, 30);
    EXPECT_EQ(g.height, 20);
    EXPECT_EQ(g.pen.color, pen.color);
    EXPECT_EQ(g.pen.width, pen.width);
    EXPECT_EQ(g.pen.style, pen.style);
    EXPECT_EQ(g.brush.color, brush.color);
    EXPECT_EQ(g.brush.style, brush.style);
  };
  HRule rule;
  PdfShape pdf_shape;
  pdf_shape.ShapeType = skCircle;
  // The shape takes its size from the constructor, width first, and its Shape stays unset, so the
  // last check also pins Rectangle as the default.
  ShapeControl shape(30, 20);
  rule.Width = pdf_shape.Width = 30;
  rule.Height = pdf_shape.Height = 20;
  rule.pen = pdf_shape.pen = shape.pen = pen;
  rule.brush = pdf_shape.brush = shape.brush = brush;
  check(rule.to_graphic(), GraphicKind::Rule);
  check(pdf_shape.to_graphic(), GraphicKind::Ellipse);
  check(shape.to_graphic(), GraphicKind::Rectangle);
}

TEST(ReportControls, ImageCarriesItsPictureAndPlacement) {
  ImageControl image(24, 16);
  // Without a picture the graphic is still made, with a null pointer in it.
  EXPECT_EQ(image.to_graphic().picture, nullptr);
  image.Picture = std::make_shared<const platform::RgbBitmap>(2, 2);
  image.Stretch = true;
  image.Tag = device::kPrinterScaleTag;
  const Graphic g = image.to_graphic();
  EXPECT_EQ(g.kind, GraphicKind::Image);
  EXPECT_EQ(g.width, 24);
  EXPECT_EQ(g.height, 16);
  EXPECT_EQ(g.picture, image.Picture);  // the same picture, so the writer's cache finds it again
  EXPECT_TRUE(g.stretch);
  EXPECT_EQ(g.tag, device::kPrinterScaleTag);
}

}  // namespace
}  // namespace nimbra::report
