// The graphic report controls. Each turns itself into the drawing primitive
// that the renderer hands to AcceptGraphic. Positions and sizes are device
// pixels.
#pragma once

#include <memory>

#include "device/graphic.h"
#include "platform/rgb_bitmap.h"

namespace nimbra::report {

using device::Brush;
using device::BrushStyle;
using device::Graphic;
using device::Pen;
using device::PenStyle;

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

  // What an export target draws for the control.
  virtual Graphic to_graphic() const = 0;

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

  Graphic to_graphic() const override;
};

// A report shape: filled with its brush, outlined with its pen.
class PdfShape : public ReportControl {
 public:
  PdfShape() : ReportControl(100, 10) {}
  Brush brush;
  Pen pen;
  int VertAdjust = 0;  // stored only
  ControlShapeType ShapeType = skRectangle;

  Graphic to_graphic() const override;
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

  Graphic to_graphic() const override;
};

// A picture control. Without a picture it prints as a white box.
class ImageControl : public ReportControl {
 public:
  ImageControl() : ReportControl(105, 105) {}
  ImageControl(int width, int height) : ReportControl(width, height) {}
  std::shared_ptr<const platform::RgbBitmap> Picture;
  bool Stretch = false;
  int Tag = 0;

  Graphic to_graphic() const override;
};

}  // namespace nimbra::report
