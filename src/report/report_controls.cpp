/*
 * Builds the device Graphic that stands for each report control. The rule and both shape controls
 * share one path: a kind is chosen, fixed for the rule and mapped from the shape type for the
 * others, and shape_graphic copies size, pen and brush. The image control fills its own Graphic
 * with picture, stretch flag and tag instead. Left and Top are not copied, so the result carries
 * no position.
 */
#include "report/report_controls.h"

namespace nimbra::report {

using device::GraphicKind;

namespace {

// An enumerator added to ControlShapeType without a case here still compiles and ends at the final
// return.
GraphicKind kind_of(ControlShapeType shape) noexcept {
  switch (shape) {
    case skRectangle: return GraphicKind::Rectangle;
    case skCircle: return GraphicKind::Ellipse;
    case skVertLine: return GraphicKind::VerticalLine;
    case skHorLine: return GraphicKind::HorizontalLine;
    case skTopAndBottom: return GraphicKind::TopAndBottom;
    case skRightAndLeft: return GraphicKind::LeftAndRight;
    case skRoundRect: return GraphicKind::RoundRect;
    case skLeftDiagonal: return GraphicKind::LeftDiagonal;
    case skRightDiagonal: return GraphicKind::RightDiagonal;
  }
  // A value outside the type draws nothing, as a rounded rectangle does.
  return GraphicKind::RoundRect;
}

Graphic shape_graphic(GraphicKind kind, const ReportControl& control, const Pen& pen, const Brush& brush) {
  Graphic graphic;
  graphic.kind = kind;
  graphic.width = control.Width;
  graphic.height = control.Height;
  graphic.pen = pen;
  graphic.brush = brush;
  return graphic;
}

}  // namespace

Graphic HRule::to_graphic() const { return shape_graphic(GraphicKind::Rule, *this, pen, brush); }
Graphic PdfShape::to_graphic() const { return shape_graphic(kind_of(ShapeType), *this, pen, brush); }
Graphic ShapeControl::to_graphic() const { return shape_graphic(kind_of(Shape), *this, pen, brush); }

Graphic ImageControl::to_graphic() const {
  Graphic graphic;
  graphic.kind = GraphicKind::Image;
  graphic.width = Width;
  graphic.height = Height;
  graphic.picture = Picture;
  graphic.stretch = Stretch;
  graphic.tag = Tag;
  return graphic;
}

}  // namespace nimbra::report
