/*
 * Sets up writers with the same fonts, time and page size for every test, and takes the finished
 * documents apart. A test finishes a started writer, copies its bytes into a string and cuts out
 * objects, streams and lines by plain searches for CRLF-delimited keywords, which fit encodings
 * that keep ASCII as single bytes. As a second opinion, qpdf and pdftotext read the document from
 * a temporary file. One helper builds a small PDF by hand, independent of the writer, around given
 * stream data.
 */
#include "pdf_test_support.h"

#include <gtest/gtest.h>


#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {

// Created on the first call and shared from then on; the language makes this initialization safe
// when several threads call at once.
std::shared_ptr<const platform::FontProvider> pinned_fonts() {
  static const auto provider = std::make_shared<const platform::FontProvider>("Nimbus Sans");
  return provider;
}

// Fonts, time and owner are set before `Start`. The report is passed by address, so it must live
// as long as the writer. 2159 x 2794 tenths of a millimetre is Letter.
std::unique_ptr<pdf::PdfDocumentFilter> started_writer(const TestReport& report) {
  auto writer = std::make_unique<pdf::PdfDocumentFilter>("");
  writer->set_font_provider(pinned_fonts());
  writer->set_creation_time(kCreationTime);
  writer->set_owner(&report);
  writer->Start(2159, 2794, device::ReportFont{});
  return writer;
}

std::string written(const pdf::PdfDocumentFilter& writer) {
  if (!writer.Stream()) return {};
  return std::string(writer.Stream()->bytes.begin(), writer.Stream()->bytes.end());
}

std::string object_text(const std::string& pdf, int object) {
  // The line break in front keeps object 1 from matching inside "11 0 obj".
  const std::string head = "\r\n" + std::to_string(object) + " 0 obj\r\n";
  const auto start = pdf.find(head);
  if (start == std::string::npos) return {};
  const auto end = pdf.find("\r\nendobj\r\n", start);
  // Without an "endobj" the length is larger than what is left, and `substr` returns the rest of
  // the document.
  return pdf.substr(start + head.size(), end - start - head.size());
}

std::string stream_of_object(const std::string& pdf, int object) {
  const std::string text = object_text(pdf, object);
  // The first "stream" line opens the data; the end is searched from the back, so the same bytes
  // within the data don't cut it short. The 8 is the length of "stream" and its line break. Only
  // the line break before "endstream" is dropped, the data's own last one stays.
  const auto start = text.find("stream\r\n");
  const auto end = text.rfind("\r\nendstream");
  if (start == std::string::npos || end == std::string::npos) return {};
  return text.substr(start + 8, end - start - 8);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line break adds no empty line: "a" with a break gives one line, while empty lines in
  // between are kept.
  while (start <= text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Compares whole lines, so "/Count 1" isn't found in "/Count 12".
bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : split_lines(text)) {
    if (l == line) return true;
  }
  return false;
}

std::string pdf_with_stream(const std::vector<std::uint8_t>& data, const std::string& filter) {
  std::string pdf = "%PDF-1.3\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    // Recorded before the object is appended, so the offset is its first byte and the new size of
    // `offsets` is its number, starting at 1.
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  // `filter` goes in as it is and must be valid PDF, such as a name with its slash. The line break
  // before "endstream" isn't part of /Length.
  object("<< /Length " + std::to_string(data.size()) + " /Filter " + filter + " >>\nstream\n" +
         std::string(data.begin(), data.end()) + "\nendstream");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    // Each entry must be exactly 20 bytes, so the blank before the single line feed fills the
    // two-byte line ending. The padding needs offsets of at most ten digits.
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string qpdf_problems(const std::string& pdf) {
  // Where qpdf is missing (the Windows build's tests under Wine) the check is
  // the Linux suite's, whose writer gives the same bytes.
  if (!have_tool("qpdf")) return {};
  TempDir dir;
  const std::string path = dir.write("check.pdf", pdf);
  const CommandResult result = run_command({"qpdf", "--check", path});
  // The exit status alone isn't enough: warnings and a missing success message count as problems
  // too.
  const bool clean = result.exit_status == 0 && result.err.empty() &&
                     result.out.find("WARNING") == std::string::npos &&
                     result.out.find("No syntax or stream encoding errors found") != std::string::npos;
  // An empty string means no problems; otherwise the tool's output is returned, so a failed
  // comparison shows it.
  return clean ? std::string() : "exit " + std::to_string(result.exit_status) + "\n" + result.out + result.err;
}

// For the tools' output, which ends lines with a line feed alone. A last line without one is kept.
std::vector<std::string> split_lines_lf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<Word> words_of(const std::string& pdf) {
  TempDir dir;
  const std::string path = dir.write("words.pdf", pdf);
  const CommandResult result = run_command({"pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"});
  std::vector<Word> words;
  // Lines of the form <word xMin="..." yMin="..." xMax="..." yMax="...">text</word>
  auto attribute = [](const std::string& line, const std::string& name) {
    // A missing attribute counts as 0; `stod` stops at the closing quote.
    const auto at = line.find(name + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + name.size() + 2));
  };
  for (const std::string& line : split_lines_lf(result.out)) {
    const auto open = line.find("<word ");
    if (open == std::string::npos) continue;
    const auto text_start = line.find('>', open) + 1;
    const auto text_end = line.find("</word>", text_start);
    // The text is taken as it stands in the markup, so character entities are not decoded.
    words.push_back({attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"),
                     attribute(line, "yMax"), line.substr(text_start, text_end - text_start)});
  }
  return words;
}

}  // namespace nimbra::test
