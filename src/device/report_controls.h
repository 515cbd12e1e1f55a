// The graphic report controls that export filters accept through
// AcceptGraphic. Positions and sizes are device pixels.
#pragma once

#include <memory>

#include "platform/rgb_bitmap.h"
#include "device/report_color.h"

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

enum ControlShapeType {
  skRectangle,
  skCircle,
  skVertLine,
  skHorLine,
  skTopAndBottom,
  skRightAndLeft,
  skRoundRect,
  skLeftDiagonal,
  skRightDiagonal,
};

// Base of every printable control: its box in device pixels.
class ReportControl {
 public:
  virtual ~ReportControl() = default;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

 protected:
  ReportControl() = default;
  ReportControl(int width, int height) : Width(width), Height(height) {}
  ReportControl(const ReportControl&) = default;
  ReportControl& operator=(const ReportControl&) = default;
};

// A horizontal rule drawn with its pen through the middle of its box.
class HRule : public ReportControl {
 public:
  HRule() : ReportControl(100, 10) {}
  Brush brush;
  Pen pen;
  int VertAdjust = 0;  // stored only
};

// A report shape: filled with its brush, outlined with its pen.
class PdfShape : public ReportControl {
 public:
  PdfShape() : ReportControl(100, 10) {}
  Brush brush;
  Pen pen;
  int VertAdjust = 0;  // stored only
  ControlShapeType ShapeType = skRectangle;
};

// A plain shape control; the renderer also makes temporary ones for page and
// label backgrounds.
class ShapeControl : public ReportControl {
 public:
  ShapeControl() : ReportControl(65, 65) {}
  ShapeControl(int width, int height) : ReportControl(width, height) {}
  Brush brush;
  Pen pen;
  ControlShapeType Shape = skRectangle;
};

// A picture control. Without a picture it prints as a white box.
class ImageControl : public ReportControl {
 public:
  ImageControl() : ReportControl(105, 105) {}
  ImageControl(int width, int height) : ReportControl(width, height) {}
  std::shared_ptr<const platform::RgbBitmap> Picture;
  bool Stretch = false;
  int Tag = 0;
};

}  // namespace nimbra::device
