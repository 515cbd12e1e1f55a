// The PDF writer on an invoice-sized document, and the LZW encoder's
// throughput against zlib's compress (level 6) on the same picture bytes:
// both are the dictionary coder a PDF writer would run over image samples.
// LZWEncode takes synthetic pictures; LZWEncodeRaster the three pictures of
// the example invoice's page (logo, seal and original-string rasters, mostly
// long runs of white).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/lzw.h"
#include "invoice_example.h"
#include "pdf/pdf_document_filter.h"

namespace {

using namespace nimbra;

device::Graphic image(int w, int h, std::shared_ptr<const platform::RgbBitmap> picture) {
  device::Graphic g;
  g.kind = device::GraphicKind::Image;
  g.width = w;
  g.height = h;
  g.picture = std::move(picture);
  return g;
}

struct BenchReport : device::ReportOwner {
  device::ReportDevice device;
  device::PageSetup page;
  const device::ReportDevice& Device() const override { return device; }
  const device::PageSetup& Page() const override { return page; }
};

// Something like a logo or a rasterised text block: flat areas, edges, a
// little noise.
std::shared_ptr<platform::RgbBitmap> picture(int w, int h, unsigned seed) {
  auto bitmap = std::make_shared<platform::RgbBitmap>(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool ink = ((x / 7 + y / 5) % 3 == 0) || (rng() % 97 == 0);
      const auto shade = static_cast<std::uint8_t>(ink ? 30 + (x * 3 + y) % 40 : 255);
      bitmap->set_pixel(x, y, {shade, shade, static_cast<std::uint8_t>(ink ? 90 : 255)});
    }
  }
  return bitmap;
}

void PdfDocument3Pages(benchmark::State& state) {
  const BenchReport report;
  const auto provider = std::make_shared<const platform::FontProvider>("Nimbus Sans");
  const auto logo = picture(220, 90, 1);
  const auto seal = picture(760, 48, 2);
  const auto chain = picture(760, 64, 3);
  std::size_t size = 0;
  for (auto _ : state) {
    pdf::PdfDocumentFilter writer("");
    writer.set_font_provider(provider);
    writer.set_owner(&report);
    writer.Start(2159, 2794, device::ReportFont{});
    for (int page = 0; page < 3; ++page) {
      writer.NewPage();
      writer.AcceptGraphic(24, 24, image(220, 90, logo));
      for (int line = 0; line < 60; ++line) {
        device::ReportFont font;
        font.bold = line % 10 == 0;
        writer.TextOut(64, 400 + line * 38, font, device::kWhite,
                       line % 3 == 0 ? device::Alignment::taRightJustify : device::Alignment::taLeftJustify,
                       u"Descripci\u00F3n del concepto n\u00FAmero " + std::u16string(1, char16_t(u'0' + line % 10)));
      }
      writer.AcceptGraphic(24, 900, image(760, 48, seal));
      writer.AcceptGraphic(24, 960, image(760, 64, chain));
      writer.EndPage();
    }
    writer.Finish();
    size = writer.Stream()->size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(PdfDocument3Pages)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> lzw_input() {
  // Three invoice pictures' samples, about 430 kB.
  std::vector<std::uint8_t> bytes;
  for (const auto& p : {picture(220, 90, 1), picture(760, 48, 2), picture(760, 64, 3)}) {
    bytes.insert(bytes.end(), p->data().begin(), p->data().end());
  }
  return bytes;
}

void lzw_nimbra(benchmark::State& state, const std::vector<std::uint8_t>& input) {
  std::size_t out = 0;
  for (auto _ : state) {
    const auto encoded = codec::LZWEncode(input);
    out = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(input.size());
}

void lzw_reference(benchmark::State& state, const std::vector<std::uint8_t>& input) {
  std::vector<std::uint8_t> output(compressBound(static_cast<uLong>(input.size())));
  uLongf out = 0;
  for (auto _ : state) {
    out = static_cast<uLongf>(output.size());
    compress2(output.data(), &out, input.data(), static_cast<uLong>(input.size()), 6);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(input.size());
}

const std::vector<std::uint8_t>& raster_input() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> all;
    for (const auto& image : bench::first_page_images(bench::nimbra_example_pdf(bench::load_example_invoice(), 25)))
      all.insert(all.end(), image.rgb.begin(), image.rgb.end());
    return all;
  }();
  return bytes;
}

void LZWEncode_nimbra(benchmark::State& state) { lzw_nimbra(state, lzw_input()); }
void LZWEncode_reference(benchmark::State& state) { lzw_reference(state, lzw_input()); }
void LZWEncodeRaster_nimbra(benchmark::State& state) { lzw_nimbra(state, raster_input()); }
void LZWEncodeRaster_reference(benchmark::State& state) { lzw_reference(state, raster_input()); }
BENCHMARK(LZWEncode_nimbra)->Name("LZWEncode/nimbra");
BENCHMARK(LZWEncode_reference)->Name("LZWEncode/reference");
BENCHMARK(LZWEncodeRaster_nimbra)->Name("LZWEncodeRaster/nimbra");
BENCHMARK(LZWEncodeRaster_reference)->Name("LZWEncodeRaster/reference");

}  // namespace
