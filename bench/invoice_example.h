// The bundled example invoice as the side-by-side invoice benchmarks use it:
// its packets and texts, a detail packet grown to any number of pages, and
// the pictures nimbra printed on a page (so that a reference writer can show
// the same logo and rich-text rasters).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nimbra::bench {

// Detail rows on one invoice page (the detail band between the column header
// and the page footer).
constexpr int kRowsPerPage = 20;

struct ExampleInvoice {
  std::string header_packet;           // UTF-8 XML, as the files hold them
  std::string detail_packet;
  std::string importe_con_letra_ansi;  // the host's code page, line ending dropped
  std::string cadena_original_ansi;
  std::string logo_png;
  std::string logo_base64;
};

// Reads examples/ (from the source tree this program was built from).
ExampleInvoice load_example_invoice();

// The packet with its rows repeated in turn up to `rows` rows.
std::string detail_with_rows(const std::string& detail_packet, int rows);

// GenerarFacturaPDF of the example with this detail packet and original
// string; returns the Base64 text's length. A failure ends the process with
// the export's message.
std::int64_t example_invoice_base64(const ExampleInvoice& example, const std::string& detail,
                                    const std::string& cadena);

// Rows that fill `pages` pages, the last one half.
constexpr int rows_for_pages(int pages) noexcept { return pages * kRowsPerPage - kRowsPerPage / 2; }

struct RgbRaster {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel
};

// The inline images of a PDF's first content stream, in drawing order
// (nimbra writes them as ASCII85 over LZW).
std::vector<RgbRaster> first_page_images(std::span<const std::uint8_t> pdf);

// GenerarFacturaPDF on the example (with its logo) with `rows` rows; aborts on failure.
std::vector<std::uint8_t> nimbra_example_pdf(const ExampleInvoice& example, int rows);

int count_pages(std::span<const std::uint8_t> pdf);

// Binary PPM (P6), the rasters' file form for the reference program.
std::string to_ppm(const RgbRaster& raster);

}  // namespace nimbra::bench
