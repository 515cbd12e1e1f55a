// An export target that keeps the renderer's calls as plain records, so that
// tests can check the exact sequence, positions and texts without a PDF.
#pragma once

#include <string>
#include <vector>

#include "device/export_filter.h"
#include "device/report_controls.h"

namespace nimbra::test {

struct Call {
  enum Kind { Start, NewPage, EndPage, Finish, Graphic, Text, Band } kind = Start;
  long double x = 0, y = 0;
  std::u16string text;
  std::string control;  // "shape", "image", "pdfshape", ...
  int width = 0, height = 0;
  device::Alignment alignment = device::Alignment::taLeftJustify;
  device::ReportFont font;
  device::Color brush{};
  bool has_picture = false;
  int picture_width = 0;
  bool stretch = false;
  int tag = 0;
};

class RecordingFilter : public device::ExportFilter {
 public:
  std::vector<Call> calls;

  static Call make(Call::Kind kind, long double x = 0, long double y = 0) {
    Call c;
    c.kind = kind;
    c.x = x;
    c.y = y;
    return c;
  }
  void Start(int w, int h, const device::ReportFont&) override { calls.push_back(make(Call::Start, w, h)); }
  void NewPage() override { calls.push_back(make(Call::NewPage)); }
  void EndPage() override { calls.push_back(make(Call::EndPage)); }
  void Finish() override { calls.push_back(make(Call::Finish)); }
  void AcceptBand(const device::ReportBand&) override { calls.push_back(make(Call::Band)); }
  void TextOut(long double X, long double Y, const device::ReportFont& font, device::Color, device::Alignment a,
               std::u16string_view text) override {
    Call c = make(Call::Text, X, Y);
    c.text = std::u16string(text);
    c.alignment = a;
    c.font = font;
    calls.push_back(c);
  }
  void AcceptGraphic(long double X, long double Y, const device::ReportControl& control) override {
    Call c = make(Call::Graphic, X, Y);
    c.width = control.Width;
    c.height = control.Height;
    if (auto* shape = dynamic_cast<const device::ShapeControl*>(&control)) {
      c.control = "shape";
      c.brush = shape->brush.color;
    } else if (auto* pdf_shape = dynamic_cast<const device::PdfShape*>(&control)) {
      c.control = "pdfshape";
      c.brush = pdf_shape->brush.color;
    } else if (auto* image = dynamic_cast<const device::ImageControl*>(&control)) {
      c.control = "image";
      c.has_picture = image->Picture != nullptr;
      c.picture_width = image->Picture ? image->Picture->width() : 0;
      c.stretch = image->Stretch;
      c.tag = image->Tag;
    }
    calls.push_back(c);
  }

  std::vector<Call> texts() const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.kind == Call::Text) out.push_back(c);
    return out;
  }
  int count(Call::Kind kind) const {
    int n = 0;
    for (const auto& c : calls) n += c.kind == kind;
    return n;
  }
  // The texts printed on page `page` (from 1).
  std::vector<Call> page_texts(int page) const {
    std::vector<Call> out;
    int current = 0;
    for (const auto& c : calls) {
      if (c.kind == Call::NewPage) ++current;
      if (c.kind == Call::Text && current == page) out.push_back(c);
    }
    return out;
  }
};

}  // namespace nimbra::test
