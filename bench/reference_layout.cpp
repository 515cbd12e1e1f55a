/*
 * Lays the invoice out on a ReferenceCanvas, so that writers implementing that interface show the
 * same page. draw_reference_invoice parses both packets, prepares the texts that repeat, and then
 * for each page draws images and boxes first and text after them, taking detail rows until the
 * page is full. PageWriter converts the template's pixel positions, measured down from a band's
 * top, into points measured up from the page's bottom. Text from the packets is UTF-8 and goes
 * through the canvas's encode, for which win_ansi is one implementation.
 */
#include "reference_layout.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace nimbra::bench {
namespace {

// Positions are the template's, in pixels at 96 dpi; the page is US letter as
// nimbra writes it, with nimbra's margins.
constexpr double kPoint = 0.75;  // points per pixel
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 791;
constexpr double kLeftMargin = 17;
constexpr double kTopMargin = 18;
constexpr double kBottomMargin = 18;
// Band heights are template pixels turned into points: 193 gives 144.75, 24 gives 18 and 289 gives
// 216.75. They decide how many rows fit on a page.
constexpr double kPageHeaderHeight = 193 * kPoint;
constexpr double kColumnHeaderHeight = 24 * kPoint;
constexpr double kDetailHeight = 24 * kPoint;
constexpr double kPageFooterHeight = 289 * kPoint;

enum class Align { left, centre, right };

// Cuts white space at both ends; text of nothing but white space becomes empty, which callers
// treat as absent.
std::string trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

// "$#,##0.00"
std::string money(const char* value) {
  // Rounding to whole cents before splitting carries into the units: 1.999 becomes 200 cents and
  // prints "$2.00". Empty text reads as 0 and prints "$0.00".
  const long long cents = std::llround(std::strtod(value, nullptr) * 100.0);
  const long long whole = std::llabs(cents) / 100;
  std::string digits = std::to_string(whole);
  // Goes from the right in steps of three: "1234567" becomes "1234,567" and then "1,234,567". The
  // index is signed because it drops below zero, and stopping at 0 avoids a leading comma.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, ".%02lld", std::llabs(cents) % 100);
  // The sign goes before the dollar, as in "-$5.00". It is taken from the rounded cents, so -0.001
  // prints "$0.00".
  return (cents < 0 ? "-$" : "$") + digits + fraction;
}

// "20100503T14:11:36000" as "dd/mmm/yyyy hh:nn:ss".
std::string date_time(std::string_view value) {
  static constexpr const char* kMonths[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                            "jul", "ago", "sep", "oct", "nov", "dic"};
  // The last piece ends at character 17, so shorter values are returned unchanged.
  if (value.size() < 17) return std::string(value);
  // The clamp keeps the table index in range; a month that is not a number reads as 0 and becomes
  // "ene".
  const int month = std::clamp(std::atoi(std::string(value.substr(4, 2)).c_str()), 1, 12);
  // The example above gives "03/may/2010 14:11:36"; characters after the seconds are dropped.
  return std::string(value.substr(6, 2)) + "/" + kMonths[month - 1] + "/" + std::string(value.substr(0, 4)) + " " +
         std::string(value.substr(9, 8));
}

// Reads columns of the header row, trimmed and encoded for the canvas. pugixml returns an empty
// string for a missing attribute, so an absent column looks the same as a blank one.
struct Header {
  pugi::xml_node row;
  ReferenceCanvas& canvas;
  std::string text(const char* column) const { return canvas.encode(trimmed(row.attribute(column).value())); }
};

// Builds up to five lines, leaving out those whose columns are blank, except the name, which stays
// first even when empty. Whether the street line appears depends on street_test while its text
// comes from street; the receptor passes two different columns for these.
std::vector<std::string> address_block(const Header& h, const char* name, const char* street_test, const char* street,
                                       const char* exterior, const char* interior, const char* colonia,
                                       const char* postal_code, const char* city, const char* state,
                                       const char* country, const char* rfc) {
  std::vector<std::string> lines{h.text(name)};
  if (!h.text(street_test).empty()) {
    std::string line = h.text(street);
    if (auto n = h.text(exterior); !n.empty()) line += " No. " + n;
    if (auto n = h.text(interior); !n.empty()) line += " Int. " + n;
    lines.push_back(line);
  }
  const std::string col = h.text(colonia), cp = h.text(postal_code);
  if (!col.empty() || !cp.empty()) lines.push_back((col.empty() ? "" : "Col. " + col) + (cp.empty() ? "" : " CP. " + cp));
  // State and country print only along with a city: A, B and C give "A, B. C", and without the
  // state "A. C".
  if (auto c = h.text(city); !c.empty()) {
    if (auto s = h.text(state); !s.empty()) c += ", " + s;
    if (auto p = h.text(country); !p.empty()) c += ". " + p;
    lines.push_back(c);
  }
  if (auto r = h.text(rfc); !r.empty()) lines.push_back("RFC: " + r);
  return lines;
}

// Places items for one page. Text calls belong between begin_text and end_text, boxes and images
// outside them. The canvas must outlive the writer.
class PageWriter {
 public:
  explicit PageWriter(ReferenceCanvas& canvas) : canvas_(canvas) {}

  // One line of text in a control at (left, top) of a band whose top is at
  // `band_top` points from the page's bottom.
  void text(double band_top, int left, int top, int width, double size, bool bold, Align align, const std::string& s,
            bool white = false) {
    if (s.empty()) return;
    // Has to come before text_width, which measures in the current font.
    canvas_.set_font(bold, size);
    // white_ mirrors the canvas's text colour, so set_white is called only on a change. A colour
    // set past this class inside a text block would break the match.
    if (white != white_) {
      canvas_.set_white(white);
      white_ = white;
    }
    double x = kLeftMargin + left * kPoint;
    if (align != Align::left) {
      // A control 49 pixels wide has 36.75 points; text of 30 points leaves 6.75, so centring
      // moves it 3.375 and right alignment 6.75. Text wider than its control makes this negative
      // and runs over both sides, or over the left one.
      const double free = width * kPoint - canvas_.text_width(s);
      x += align == Align::centre ? free / 2 : free;
    }
    // The baseline lies one font size below the control's top: in a band at 773, top 4 and size 9
    // give 773 - 3 - 9 = 761.
    canvas_.show_text(x, band_top - top * kPoint - size, s);
  }

  // The lines of a memo `height` pixels high that fit in it.
  void lines(double band_top, int left, int top, int width, int height, double size, bool bold, Align align,
             const std::vector<std::string>& all) {
    const double line_height = size * 96.0 / 72.0;
    // Rounds down, so a line that fits only in part is left out. At 10 points a line takes 13.33,
    // and 97 pixels hold 72.75 / 13.33, or 5 lines; at 8 points 71 pixels hold 53.25 / 10.67 =
    // 4.99, so 4.
    const auto fit = static_cast<std::size_t>(height * kPoint / line_height);
    for (std::size_t i = 0; i < std::min(fit, all.size()); ++i)
      text(band_top - static_cast<double>(i) * line_height, left, top, width, size, bold, align, all[i]);
  }

  void box(double band_top, double left, double top, double width, double height, bool white) {
    // The canvas takes the lower left corner, hence top + height: a 24 pixel box at the top of a
    // band at 628.25 starts at 610.25.
    canvas_.fill_rect(kLeftMargin + left * kPoint, band_top - (top + height) * kPoint, width * kPoint, height * kPoint,
                      white);
  }

  void image(ReferenceImage which, double band_top, int left, int top, double width_px, double height_px) {
    canvas_.draw_image(which, kLeftMargin + left * kPoint, band_top - (top + height_px) * kPoint, width_px * kPoint,
                       height_px * kPoint);
  }

  void begin_text() {
    canvas_.begin_text();
    // The canvas begins each text block in black, and this must agree with it.
    white_ = false;
  }
  void end_text() { canvas_.end_text(); }

 private:
  ReferenceCanvas& canvas_;
  bool white_ = false;
};

}  // namespace

// Turns UTF-8 into one byte per character: code points below 0x100 keep their value, others become
// a single '?'.
std::string win_ansi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Joins five bits of the lead byte with six of the next: C3 B3 gives (3 << 6) | 0x33 = 0xF3,
      // "ó".
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out += cp < 0x100 ? static_cast<char>(cp) : '?';
      i += 2;
    } else {
      // Longer sequences and a lead byte cut off at the end land here; skipping the continuation
      // bytes gives one '?' per character rather than one per byte.
      out += '?';
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// Takes each byte as the code point of the same value, so 0xF3 becomes C3 B3. win_ansi turns the
// result back into the same bytes, including those from 0x80 to 0x9F.
std::string utf8_from_ansi(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 8);
  for (const char ch : ansi) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int draw_reference_invoice(const ReferenceInput& input, ReferenceCanvas& canvas) {
  pugi::xml_document header_document, detail_document;
  header_document.load_buffer(input.header_packet.data(), input.header_packet.size());
  detail_document.load_buffer(input.detail_packet.data(), input.detail_packet.size());
  // pugixml yields null nodes for missing elements, and their attributes read as empty, so without
  // a header row the texts are blank and the amounts "$0.00".
  const Header h{header_document.child("DATAPACKET").child("ROWDATA").child("ROW"), canvas};
  const auto rows = detail_document.child("DATAPACKET").child("ROWDATA").children("ROW");

  const std::vector<std::string> emisor =
      address_block(h, "Emisor_RazonSocial", "Emisor_Direccion", "Emisor_Direccion", "Emisor_NumeroExt",
                    "Emisor_NumeroInt", "Emisor_Colonia", "Emisor_CodigoPostal", "Emisor_Ciudad", "Emisor_Estado",
                    "Emisor_Pais", "Emisor_RFC");
  const std::vector<std::string> receptor =
      address_block(h, "Receptor_RazonSocial", "Receptor_Domicilio", "Receptor_Direccion", "Receptor_NumeroExt",
                    "Receptor_NumeroInt", "Receptor_Colonia", "Receptor_CodigoPostal", "Receptor_Ciudad",
                    "Receptor_Estado", "Receptor_Pais", "Receptor_RFC");
  const std::string factura = h.text("Factura_Serie") + h.text("Factura_Folio");
  const std::string fecha = date_time(h.row.attribute("Factura_Fecha").value());
  const std::string subtotal = money(h.row.attribute("Factura_Subtotal").value());
  const std::string iva = money(h.row.attribute("Factura_IVA").value());
  const std::string total = money(h.row.attribute("Factura_Total").value());
  const std::string iva_label = "IVA " + h.text("Factura_ProcentajeIVA") + "%:";
  // This input is in the host's code page while encode expects UTF-8, so it is converted first.
  const std::string importe = canvas.encode(utf8_from_ansi(input.importe_con_letra));
  const std::string descripcion = canvas.encode("Descripción");
  const std::string no_aprobacion = canvas.encode("No. Aprobación");
  const std::string fecha_aprobacion = canvas.encode("Fecha Aprobación");

  const double header_top = kPageHeight - kTopMargin;
  const double column_top = header_top - kPageHeaderHeight;
  const double detail_top = column_top - kColumnHeaderHeight;
  const double footer_top = kBottomMargin + kPageFooterHeight;
  // The detail band runs from 610.25 down to 234.75, which is 375.5 points; divided by 18 that is
  // 20.86, so 20 rows. kRowsPerPage in invoice_example.h must agree with this.
  const int rows_per_page = static_cast<int>((detail_top - footer_top) / kDetailHeight);

  int pages = 0;
  auto row = rows.begin();
  // Testing at the end gives a packet without rows one page, with its header and footer.
  do {
    canvas.begin_page(kPageWidth, kPageHeight);
    ++pages;
    PageWriter w(canvas);

    // Each side is capped on its own, one image pixel counting as one template pixel: a logo of
    // 400 by 50 is drawn 193 by 50.
    if (double width = 0, height = 0; canvas.image_size(ReferenceImage::logo, width, height))
      w.image(ReferenceImage::logo, header_top, 0, 0, std::min(193.0, width), std::min(97.0, height));
    // Column header: black boxes parted by white rules.
    w.box(column_top, 0, 0, 65, 24, false);
    w.box(column_top, 67, 0, 95, 24, false);
    w.box(column_top, 164, 0, 403, 24, false);
    w.box(column_top, 570, 0, 102, 24, false);
    w.box(column_top, 673, 0, 96, 24, false);
    w.box(column_top, 66, 0, 1, 24, true);
    w.box(column_top, 163, 0, 1, 24, true);
    w.box(column_top, 567, 0, 2, 24, true);
    w.box(column_top, 671, 0, 2, 24, true);
    w.image(ReferenceImage::seal, footer_top, 2, 112, 767, 30);
    w.image(ReferenceImage::cadena, footer_top, 2, 157, 765, 108);

    // Boxes and images have to be finished by now, as PDF allows neither inside a text object.
    w.begin_text();
    w.lines(header_top, 199, 0, 402, 97, 10, true, Align::centre, emisor);
    w.text(header_top, 661, 4, 42, 9, true, Align::centre, "Factura");
    w.text(header_top, 669, 51, 33, 9, true, Align::centre, "Fecha");
    w.text(header_top, 0, 104, 40, 9, true, Align::left, "Cliente");
    w.lines(header_top, 0, 120, 385, 71, 8, false, Align::left, receptor);
    w.text(header_top, 607, 27, 150, 8, false, Align::centre, factura);
    w.text(header_top, 607, 80, 150, 8, false, Align::centre, fecha);

    w.text(column_top, 8, 5, 49, 9, true, Align::centre, "Cantidad", true);
    w.text(column_top, 93, 4, 40, 9, true, Align::centre, "Unidad", true);
    w.text(column_top, 331, 4, 66, 9, true, Align::centre, descripcion, true);
    w.text(column_top, 578, 4, 84, 9, true, Align::centre, "Precio Unitario", true);
    w.text(column_top, 695, 4, 47, 9, true, Align::centre, "Importe", true);

    double top = detail_top;
    // row is declared outside the page loop, so the next page goes on where this one stopped: 45
    // rows fill pages of 20, 20 and 5.
    for (int n = 0; n < rows_per_page && row != rows.end(); ++n, ++row, top -= kDetailHeight) {
      w.text(top, 8, 3, 51, 8, false, Align::right, trimmed(row->attribute("Concepto_Cantidad").value()));
      w.text(top, 71, 3, 84, 8, false, Align::left, canvas.encode(row->attribute("Concepto_Unidad").value()));
      w.text(top, 167, 2, 396, 8, false, Align::left, canvas.encode(row->attribute("Concepto_Descripcion").value()));
      w.text(top, 575, 3, 92, 8, false, Align::right, money(row->attribute("Concepto_PrecioUnitario").value()));
      w.text(top, 679, 3, 82, 8, false, Align::right, money(row->attribute("Concepto_Importe").value()));
    }

    w.text(footer_top, 617, 6, 53, 8, true, Align::right, "Sub Total:");
    // The control is only 22 pixels wide, less than the label, so right alignment fixes the end at
    // pixel 675 and lets the text grow to the left.
    w.text(footer_top, 653, 29, 22, 8, true, Align::right, iva_label);
    w.text(footer_top, 641, 51, 30, 8, true, Align::right, "Total:");
    w.text(footer_top, 676, 9, 84, 8, false, Align::right, subtotal);
    w.text(footer_top, 676, 29, 84, 8, false, Align::right, iva);
    w.text(footer_top, 676, 51, 84, 8, false, Align::right, total);
    w.text(footer_top, 1, 6, 90, 8, true, Align::left, "Importe con letra");
    w.text(footer_top, 2, 24, 567, 8, false, Align::left, importe);
    w.text(footer_top, 1, 64, 79, 8, true, Align::left, "No. Certificado");
    w.text(footer_top, 146, 64, 84, 8, true, Align::left, no_aprobacion);
    w.text(footer_top, 290, 64, 95, 8, true, Align::left, fecha_aprobacion);
    w.text(footer_top, 1, 80, 121, 8, false, Align::left, h.text("Seguridad_NoCertificado"));
    w.text(footer_top, 146, 80, 25, 8, false, Align::left, h.text("Seguridad_NoAprobacion"));
    w.text(footer_top, 290, 80, 25, 8, false, Align::left, h.text("Seguridad_AnoAprobacion"));
    w.text(footer_top, 601, 80, 167, 8, false, Align::right, h.text("Factura_FormaDePago"));
    w.text(footer_top, 1, 96, 63, 8, true, Align::left, "Sello Digital");
    w.text(footer_top, 1, 141, 84, 8, true, Align::left, "Cadena Original");
    // Shows only the current page's number, since the total is not known until the rows run out.
    w.text(footer_top, 641, 271, 126, 8, false, Align::right, "Pagina " + std::to_string(pages));
    w.end_text();
    canvas.end_page();
  } while (row != rows.end());
  return pages;
}

}  // namespace nimbra::bench
