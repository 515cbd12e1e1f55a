// The invoice page layout of nimbra's template as a reference writer draws
// it: the same texts, boxes and pictures at the template's positions, read
// from the same two data packets (pugixml). Each reference PDF library (the
// libharu and cairo writers) supplies a ReferenceCanvas; the layout is
// written once, so the two references draw exactly the same page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "invoice_example.h"

namespace nimbra::bench {

struct ReferenceInput {
  std::string_view header_packet;
  std::string_view detail_packet;
  std::string_view importe_con_letra;  // Windows-1252, as the host passes it
  std::span<const std::uint8_t> logo_png;
  const RgbRaster* seal = nullptr;    // rtfSello
  const RgbRaster* cadena = nullptr;  // rtfCadenaOriginal
};

enum class ReferenceImage { logo, seal, cadena };

// What a reference library draws with. Positions and sizes are in points
// from the page's bottom-left corner (PDF's own frame); a text's position is
// its baseline's start.
class ReferenceCanvas {
 public:
  virtual ~ReferenceCanvas() = default;
  // A UTF-8 text in the form show_text and text_width take (done once per
  // text, before the pages are drawn, where the layout can).
  virtual std::string encode(std::string_view utf8) = 0;
  virtual void begin_page(double width, double height) = 0;
  virtual void end_page() = 0;
  virtual void fill_rect(double x, double y, double width, double height, bool white) = 0;
  // Whether the picture is there; its size in pixels.
  virtual bool image_size(ReferenceImage image, double& width, double& height) = 0;
  virtual void draw_image(ReferenceImage image, double x, double y, double width, double height) = 0;
  virtual void begin_text() = 0;
  virtual void end_text() = 0;
  virtual void set_font(bool bold, double size) = 0;
  virtual void set_white(bool white) = 0;
  virtual double text_width(const std::string& text) = 0;
  virtual void show_text(double x, double y, const std::string& text) = 0;
};

// Draws every page; returns the number of pages.
int draw_reference_invoice(const ReferenceInput& input, ReferenceCanvas& canvas);

// UTF-8 to Windows-1252 for the Latin-1 letters the invoice uses; anything
// else becomes '?'.
std::string win_ansi(std::string_view utf8);

// Windows-1252 (its Latin-1 letters) to UTF-8.
std::string utf8_from_ansi(std::string_view ansi);

}  // namespace nimbra::bench
