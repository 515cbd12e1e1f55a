// The drawing primitive that export targets receive through AcceptGraphic:
// what to draw, its size in device pixels, its pen and brush and, for an
// image, the picture and how to place it. Targets see only this, never the
// report control it came from.
#pragma once

#include <memory>

#include "device/report_color.h"
#include "platform/rgb_bitmap.h"

namespace nimbra::device {

enum class PenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum class BrushStyle { bsSolid, bsClear };

struct Pen {
  Color color = kBlack;
  int width = 1;  // pixels
  PenStyle style = PenStyle::psSolid;
};

struct Brush {
  Color color = kWhite;
  BrushStyle style = BrushStyle::bsSolid;
};

enum class GraphicKind {
  Rule,            // a horizontal line through the middle of the box, pen only
  Rectangle,       // the box
  Ellipse,         // the ellipse in the box
  VerticalLine,    // through the middle
  HorizontalLine,  // through the middle
  TopAndBottom,    // the top and bottom edges
  LeftAndRight,    // the left and right edges
  LeftDiagonal,    // bottom-left to top-right
  RightDiagonal,   // top-left to bottom-right
  RoundRect,       // a rounded rectangle
  Image,           // the picture in the box
};

// Image tags that choose the placement of the picture in its box.
inline constexpr int kOwnSizeTag = 999;        // at its own size, scaled over the box
inline constexpr int kPrinterScaleTag = 12345;  // unscaled, then by screen over printer resolution

struct Graphic {
  GraphicKind kind = GraphicKind::Rectangle;
  int width = 0;  // device pixels
  int height = 0;
  // Shapes fill with the brush, then outline with the pen; rules and lines
  // use only the pen.
  Pen pen;
  Brush brush;
  // Images: no picture (or an empty one) prints a white box.
  std::shared_ptr<const platform::RgbBitmap> picture;
  bool stretch = false;
  int tag = 0;
};

}  // namespace nimbra::device
