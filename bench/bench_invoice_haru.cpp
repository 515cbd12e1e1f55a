// The example invoice (its packets, logo, amount in words and original string)
// grown to 1, 3, 10, 100 and 300 pages: nimbra's GenerarFacturaPDF against the
// same page layout written with libharu (haru_invoice.cpp, "reference") and
// drawn with cairo (cairo_invoice.cpp, "cairo"). Each trio runs side by side,
// nimbra first; with --benchmark_enable_random_interleaving=true the
// repetitions of all of them are shuffled.
//
// The references are given the two rich-text rasters ready made (taken once
// from nimbra's own PDF), so nimbra's time includes rasterising them; it also
// includes Base64 over the PDF, which the export returns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "cairo_invoice.h"
#include "haru_invoice.h"
#include "invoice_example.h"
#include "nimbra.h"

namespace {

using namespace nimbra::bench;

struct Fixture {
  ExampleInvoice example = load_example_invoice();
  RgbRaster seal;
  RgbRaster cadena;

  Fixture() {
    const std::vector<RgbRaster> images = first_page_images(nimbra_example_pdf(example, 1));
    // The logo, then the seal, then the original string.
    if (images.size() != 3) std::abort();
    seal = images[1];
    cadena = images[2];
  }
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

void invoice_nimbra(benchmark::State& state, int pages) {
  const Fixture& f = fixture();
  const ExampleInvoice& e = f.example;
  const std::string detail = detail_with_rows(e.detail_packet, rows_for_pages(pages));
  if (count_pages(nimbra_example_pdf(e, rows_for_pages(pages))) != pages) state.SkipWithError("page count");
  int64_t length = 0;
  for (auto _ : state) {
    length = example_invoice_base64(e, detail, e.cadena_original_ansi);
    benchmark::DoNotOptimize(length);
  }
  state.counters["pdf_bytes"] = static_cast<double>(length / 4 * 3);
}

ReferenceInput reference_input(const Fixture& f, const std::string& detail) {
  const ExampleInvoice& e = f.example;
  ReferenceInput input;
  input.header_packet = e.header_packet;
  input.detail_packet = detail;
  input.importe_con_letra = e.importe_con_letra_ansi;
  input.logo_png = {reinterpret_cast<const std::uint8_t*>(e.logo_png.data()), e.logo_png.size()};
  input.seal = &f.seal;
  input.cadena = &f.cadena;
  return input;
}

template <typename Write>
void invoice_reference(benchmark::State& state, int pages, Write write) {
  const Fixture& f = fixture();
  const std::string detail = detail_with_rows(f.example.detail_packet, rows_for_pages(pages));
  const ReferenceInput input = reference_input(f, detail);
  if (write(input).pages != pages) state.SkipWithError("page count");
  std::size_t size = 0;
  for (auto _ : state) {
    const auto invoice = write(input);
    size = invoice.pdf.size();
    benchmark::DoNotOptimize(invoice.pdf.data());
  }
  state.counters["pdf_bytes"] = static_cast<double>(size);
}

void invoice_haru(benchmark::State& state, int pages) { invoice_reference(state, pages, haru_invoice_pdf); }
void invoice_cairo(benchmark::State& state, int pages) { invoice_reference(state, pages, cairo_invoice_pdf); }

const bool registered = [] {
  for (const int pages : {1, 3, 10, 100, 300}) {
    const std::string suffix = "/" + std::to_string(pages);
    benchmark::RegisterBenchmark(("InvoicePages/nimbra" + suffix).c_str(), invoice_nimbra, pages)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("InvoicePages/reference" + suffix).c_str(), invoice_haru, pages)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("InvoicePages/cairo" + suffix).c_str(), invoice_cairo, pages)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
