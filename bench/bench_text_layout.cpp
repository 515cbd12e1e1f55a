// Word wrap and the rich-text blocks on runs without a space or a hyphen, from
// 16 KiB to 1 MiB of text. The reference is one measurement of the same run
// (a single pass over its characters), so a ratio that stays the same from
// size to size says the wrap is linear in the text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/font_provider.h"
#include "report/band_renderer.h"
#include "report/rich_text_renderer.h"
#include "report/text_layout.h"

namespace {

using namespace nimbra;

const platform::FontProvider& fonts() {
  static const platform::FontProvider provider;
  return provider;
}

device::ReportFont font() {
  device::ReportFont f;
  f.name = "Segoe UI";
  f.size = 8;
  return f;
}

std::u16string run(benchmark::State& state) {
  std::u16string text(static_cast<std::size_t>(state.range(0)), u'x');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = u'W';
  return text;
}

// A control as wide as half the run, the cut far from both ends, and one of
// the detail column's width.
void Wrap(benchmark::State& state, bool narrow) {
  const std::u16string text = run(state);
  const report::FontMeasurer measurer(fonts());
  const double width = narrow ? 300.0 : measurer.text_width(font(), text) / 2.0;
  for (auto _ : state) benchmark::DoNotOptimize(report::wrap_piece(text, width, font(), measurer));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void WrapHalfNimbra(benchmark::State& state) { Wrap(state, false); }
void WrapNarrowNimbra(benchmark::State& state) { Wrap(state, true); }

void RichTextNimbra(benchmark::State& state) {
  const std::u16string text = run(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(report::render_rich_text(text, font(), 600, 80, 1, {255, 255, 255}, fonts()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void MeasureOnce(benchmark::State& state) {
  const std::u16string text = run(state);
  const report::FontMeasurer measurer(fonts());
  for (auto _ : state) benchmark::DoNotOptimize(measurer.text_width(font(), text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// Each size's pair measured one after the other.
BENCHMARK(WrapHalfNimbra)->Name("WrapHalfLine/nimbra")->Arg(16 << 10);
BENCHMARK(MeasureOnce)->Name("WrapHalfLine/reference")->Arg(16 << 10);
BENCHMARK(WrapHalfNimbra)->Name("WrapHalfLine/nimbra")->Arg(64 << 10);
BENCHMARK(MeasureOnce)->Name("WrapHalfLine/reference")->Arg(64 << 10);
BENCHMARK(WrapHalfNimbra)->Name("WrapHalfLine/nimbra")->Arg(256 << 10);
BENCHMARK(MeasureOnce)->Name("WrapHalfLine/reference")->Arg(256 << 10);
BENCHMARK(WrapHalfNimbra)->Name("WrapHalfLine/nimbra")->Arg(1 << 20);
BENCHMARK(MeasureOnce)->Name("WrapHalfLine/reference")->Arg(1 << 20);
BENCHMARK(WrapNarrowNimbra)->Name("WrapNarrowLine/nimbra")->Arg(16 << 10);
BENCHMARK(MeasureOnce)->Name("WrapNarrowLine/reference")->Arg(16 << 10);
BENCHMARK(WrapNarrowNimbra)->Name("WrapNarrowLine/nimbra")->Arg(64 << 10);
BENCHMARK(MeasureOnce)->Name("WrapNarrowLine/reference")->Arg(64 << 10);
BENCHMARK(WrapNarrowNimbra)->Name("WrapNarrowLine/nimbra")->Arg(256 << 10);
BENCHMARK(MeasureOnce)->Name("WrapNarrowLine/reference")->Arg(256 << 10);
BENCHMARK(WrapNarrowNimbra)->Name("WrapNarrowLine/nimbra")->Arg(1 << 20);
BENCHMARK(MeasureOnce)->Name("WrapNarrowLine/reference")->Arg(1 << 20);
BENCHMARK(RichTextNimbra)->Name("RichText/nimbra")->Arg(16 << 10);
BENCHMARK(MeasureOnce)->Name("RichText/reference")->Arg(16 << 10);
BENCHMARK(RichTextNimbra)->Name("RichText/nimbra")->Arg(64 << 10);
BENCHMARK(MeasureOnce)->Name("RichText/reference")->Arg(64 << 10);
BENCHMARK(RichTextNimbra)->Name("RichText/nimbra")->Arg(256 << 10);
BENCHMARK(MeasureOnce)->Name("RichText/reference")->Arg(256 << 10);
BENCHMARK(RichTextNimbra)->Name("RichText/nimbra")->Arg(1 << 20);
BENCHMARK(MeasureOnce)->Name("RichText/reference")->Arg(1 << 20);
