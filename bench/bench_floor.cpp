// The floor of the classic invoice: the least any program must do to give the
// same Base64 text, measured in the same run as GenerarFacturaPDF on the
// example invoice grown to 1, 3, 10, 100 and 300 pages.
//
// The floor (InvoiceFloor/reference/N) does, each iteration:
//   - the three pictures (logo, seal, original string) as nimbra prints them,
//     LZW then ASCII85, once per document, with the project's own encoders;
//   - the text layout: every text item of every page measured with a table of
//     byte widths (the least a fitting or alignment decision needs), its
//     position and font lines formatted, its string escaped;
//   - the bytes: every other line of the document copied, the pictures' text
//     copied where each page shows them, the whole file encoded as Base64.
// Its items are read once, before timing, from nimbra's own PDF, so both sides
// write the same document. It does not rasterise the two text blocks, parse
// the packets or decode the logo. Buffers are reused from one iteration to the
// next, as a program that runs many invoices would.
//
// InvoiceHaru/*/300 is nimbra against bench_invoice_haru's libharu reference
// at 300 pages.
//
//   bench_floor [Google Benchmark flags]
// prints, after the run, nimbra's time over the floor's for each page count
// (InvoiceFloor/N) and over libharu's (InvoiceHaru/300).
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codec/ascii85.h"
#include "codec/base64.h"
#include "codec/lzw.h"
#include "haru_invoice.h"
#include "invoice_example.h"
#include "nimbra.h"

namespace {

using namespace nimbra::bench;

// One line of a page, as the floor writes it.
struct Item {
  enum Kind { raw, font, text, image } kind = raw;
  std::string bytes;      // raw: the line; text: the string unescaped
  int font_number = 0;    // font: /F<nn>
  std::string font_size;  // font: the size token
  std::string x, y;       // text: the position tokens
  int picture = 0;        // image: which of the three pictures' data
};

struct Document {
  std::vector<Item> items;
  std::size_t pdf_bytes = 0;
};

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// The encoded text of a picture as nimbra writes it (ASCII85 over LZW).
std::string encode_picture(const RgbRaster& raster) {
  return nimbra::codec::EncodeASCII85(nimbra::codec::LZWEncode(raster.rgb));
}

Document read_document(std::string_view pdf, const std::array<std::string, 3>& pictures) {
  Document d;
  d.pdf_bytes = pdf.size();
  const std::vector<std::string_view> lines = split_lines(pdf);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    Item item;
    if (line == "ID") {
      Item id;
      id.bytes = std::string(line);
      d.items.push_back(std::move(id));
      // The data runs up to the line that ends with "~>".
      std::string data;
      while (++i < lines.size()) {
        data.append(lines[i]);
        data.append("\r\n");
        if (lines[i].ends_with("~>")) break;
      }
      data.resize(data.size() - 2);
      std::size_t k = 0;
      while (k < pictures.size() && pictures[k] != data) ++k;
      if (k == pictures.size()) std::abort();
      item.kind = Item::image;
      item.picture = static_cast<int>(k);
    } else if (line.size() > 6 && line.starts_with("/F") && line.ends_with(" Tf")) {
      const auto space = line.find(' ');
      item.kind = Item::font;
      std::from_chars(line.data() + 2, line.data() + space, item.font_number);
      item.font_size = std::string(line.substr(space + 1, line.size() - 3 - space - 1));
    } else if (line.starts_with(" 1 0 0 1 ") && line.ends_with(") Tj")) {
      const std::string_view rest = line.substr(9);
      const auto space = rest.find(' ');
      const auto tm = rest.find(" Tm (");
      item.kind = Item::text;
      item.x = std::string(rest.substr(0, space));
      item.y = std::string(rest.substr(space + 1, tm - space - 1));
      item.bytes = unescape(rest.substr(tm + 5, rest.size() - tm - 5 - 4));
    } else {
      item.bytes = std::string(line);
    }
    d.items.push_back(std::move(item));
  }
  return d;
}

struct Fixture {
  ExampleInvoice example = load_example_invoice();
  std::vector<RgbRaster> rasters;
  std::array<int, 256> widths{};  // a byte's advance, glyph space

  Fixture() {
    rasters = first_page_images(nimbra_example_pdf(example, 1));
    if (rasters.size() != 3) std::abort();
    for (int c = 0; c < 256; ++c) widths[static_cast<std::size_t>(c)] = 250 + (c * 37) % 500;
  }
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

void append_int(std::string& out, int value) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Writes the document the floor's way into `pdf`, then its Base64 into `text`.
void write_floor(const Document& d, const std::array<int, 256>& widths, std::string& pdf, std::string& text) {
  const Fixture& f = fixture();
  std::array<std::string, 3> pictures;
  for (std::size_t k = 0; k < 3; ++k) pictures[k] = encode_picture(f.rasters[k]);
  pdf.clear();
  long long measured = 0;
  for (const Item& item : d.items) {
    switch (item.kind) {
      case Item::raw:
        pdf.append(item.bytes);
        break;
      case Item::font:
        pdf.append("/F");
        if (item.font_number < 10) pdf.push_back('0');
        append_int(pdf, item.font_number);
        pdf.push_back(' ');
        pdf.append(item.font_size);
        pdf.append(" Tf");
        break;
      case Item::text: {
        int width = 0;
        for (const char c : item.bytes) width += widths[static_cast<unsigned char>(c)];
        measured += width;
        pdf.append(" 1 0 0 1 ");
        pdf.append(item.x);
        pdf.push_back(' ');
        pdf.append(item.y);
        pdf.append(" Tm (");
        for (const char c : item.bytes) {
          if (c == '(' || c == ')' || c == '\\') pdf.push_back('\\');
          pdf.push_back(c);
        }
        pdf.append(") Tj");
        break;
      }
      case Item::image:
        pdf.append(pictures[static_cast<std::size_t>(item.picture)]);
        break;
    }
    pdf.append("\r\n");
  }
  benchmark::DoNotOptimize(measured);
  text.resize(nimbra::codec::base64_encoded_length(pdf.size()));
  nimbra::codec::EncodeBase64(pdf.data(), text.data(), pdf.size());
}

void invoice_nimbra(benchmark::State& state, int pages) {
  const ExampleInvoice& e = fixture().example;
  const std::string detail = detail_with_rows(e.detail_packet, rows_for_pages(pages));
  int64_t length = 0;
  for (auto _ : state) {
    length = example_invoice_base64(e, detail, e.cadena_original_ansi);
    benchmark::DoNotOptimize(length);
  }
  state.counters["pdf_bytes"] = static_cast<double>(length / 4 * 3);
}

void invoice_floor(benchmark::State& state, int pages) {
  const Fixture& f = fixture();
  const std::vector<std::uint8_t> bytes = nimbra_example_pdf(f.example, rows_for_pages(pages));
  if (count_pages(bytes) != pages) state.SkipWithError("page count");
  std::array<std::string, 3> pictures;
  for (std::size_t k = 0; k < 3; ++k) pictures[k] = encode_picture(f.rasters[k]);
  const std::string_view nimbra_pdf(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const Document d = read_document(nimbra_pdf, pictures);
  std::string pdf, text;
  write_floor(d, f.widths, pdf, text);
  // The floor writes nimbra's own bytes, so both sides do the same job.
  if (pdf != nimbra_pdf) state.SkipWithError("the floor's document differs from nimbra's");
  for (auto _ : state) {
    write_floor(d, f.widths, pdf, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["pdf_bytes"] = static_cast<double>(pdf.size());
}

// The libharu reference (bench_invoice_haru's) at 300 pages, where the
// writing of long documents dominates.
void invoice_haru(benchmark::State& state, int pages) {
  const Fixture& f = fixture();
  const ExampleInvoice& e = f.example;
  const std::string detail = detail_with_rows(e.detail_packet, rows_for_pages(pages));
  HaruInvoiceInput input;
  input.header_packet = e.header_packet;
  input.detail_packet = detail;
  input.importe_con_letra = e.importe_con_letra_ansi;
  input.logo_png = {reinterpret_cast<const std::uint8_t*>(e.logo_png.data()), e.logo_png.size()};
  input.seal = &f.rasters[1];
  input.cadena = &f.rasters[2];
  if (haru_invoice_pdf(input).pages != pages) state.SkipWithError("page count");
  std::size_t size = 0;
  for (auto _ : state) {
    const HaruInvoice invoice = haru_invoice_pdf(input);
    size = invoice.pdf.size();
    benchmark::DoNotOptimize(invoice.pdf.data());
  }
  state.counters["pdf_bytes"] = static_cast<double>(size);
}

const bool registered = [] {
  for (const int pages : {1, 3, 10, 100, 300}) {
    const std::string suffix = "/" + std::to_string(pages);
    benchmark::RegisterBenchmark(("InvoiceFloor/nimbra" + suffix).c_str(), invoice_nimbra, pages)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("InvoiceFloor/reference" + suffix).c_str(), invoice_floor, pages)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("InvoiceHaru/nimbra/300", invoice_nimbra, 300)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("InvoiceHaru/reference/300", invoice_haru, 300)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
