// Fixtures for the PDF writer's tests: a report owner at screen resolution,
// fonts pinned to the fallback family, and readers of the written document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_document_filter.h"
#include "device/export_filter.h"

namespace nimbra::test {

struct TestReport : device::ReportOwner {
  device::ReportDevice device;  // 96 dpi
  device::PageSetup page;       // Letter
  const device::ReportDevice& Device() const override { return device; }
  const device::PageSetup& Page() const override { return page; }
};

// One provider for all tests whose fallback is "Nimbus Sans", whatever the
// machine's fonts and environment.
std::shared_ptr<const platform::FontProvider> pinned_fonts();

// The creation time of the writers' documents: 2023-11-14 22:13:20 UTC.
inline constexpr long long kCreationTime = 1700000000;

// A writer for the report, fonts pinned, its creation time kCreationTime,
// started (memory stream).
std::unique_ptr<pdf::PdfDocumentFilter> started_writer(const TestReport& report);

// The bytes of the writer's stream after Finish.
std::string written(const pdf::PdfDocumentFilter& writer);

// The data of a stream object ("N 0 obj" ... "stream\r\n" data "\r\nendstream").
std::string stream_of_object(const std::string& pdf, int object);
// The dictionary line(s) between "N 0 obj" and "endobj".
std::string object_text(const std::string& pdf, int object);
std::vector<std::string> split_lines(const std::string& text);  // at CR LF
std::vector<std::string> split_lines_lf(const std::string& text);  // at LF (tool output)
bool has_line(const std::string& text, const std::string& line);

// A one-page PDF whose object 4 is a stream of `data` with the filter.
std::string pdf_with_stream(const std::vector<std::uint8_t>& data, const std::string& filter);

// Runs qpdf --check on the bytes; returns its stdout+stderr, "" when it
// passed with no warning or when qpdf is not installed.
std::string qpdf_problems(const std::string& pdf);

struct Word {
  double x_min, y_min, x_max, y_max;
  std::string text;
};
// pdftotext -bbox of the first page.
std::vector<Word> words_of(const std::string& pdf);

}  // namespace nimbra::test
