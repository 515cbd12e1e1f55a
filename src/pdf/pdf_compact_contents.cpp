// The compact profile's content streams: a page's lines, encoded as the
// classic writer writes them, then Flate-compressed, once: each page as soon
// as it is closed (its lines then freed), the last one by the measuring pass;
// the writing pass writes what they made.
#include "pdf/flate_stream.h"
#include "pdf/pdf_document_filter.h"
#include "pdf/pdf_format.h"

namespace nimbra::pdf {

void PdfDocumentFilter::write_flate_stream(const std::string& entries, const std::string& compressed) {
  WriteLine("<< /Length " + format_int(static_cast<long long>(compressed.size())) +
            (entries.empty() ? "" : " " + entries) + " /Filter /FlateDecode >>");
  WriteLine(std::string("stream"));
  write_raw(compressed);
  write_raw("\r\n");
  WriteLine(std::string("endstream"));
}

std::string PdfDocumentFilter::captured(const std::function<void()>& write) {
  // The lines go through the writing pass's encoding into a buffer.
  std::string lines;
  const long long position = document_position_;
  const bool measuring = measuring_;
  measuring_ = false;
  capture_ = &lines;
  try {
    write();
  } catch (...) {
    capture_ = nullptr;
    measuring_ = measuring;
    throw;
  }
  capture_ = nullptr;
  measuring_ = measuring;
  document_position_ = position;
  return lines;
}

bool PdfDocumentFilter::repeats_text_state(int slot, const std::string& line) {
  if (!compact()) return false;
  // Text state lasts through a content stream: a page's text lines or a
  // form's each start with none in force.
  if (text_state_page_ != pdf_.pages.size() || text_state_form_ != open_form_) {
    text_state_ = {};
    text_state_page_ = pdf_.pages.size();
    text_state_form_ = open_form_;
  }
  std::string& current = text_state_[static_cast<std::size_t>(slot)];
  if (current == line) return true;
  current = line;
  return false;
}

void PdfDocumentFilter::compress_pages(std::size_t count) {
  while (compressed_contents_.size() < count) {
    const std::size_t page = compressed_contents_.size();
    compressed_contents_.push_back(flate_compress(captured([&] { write_page_blocks(page); })));
    // The lines are done with: a long document holds only its compressed pages.
    pdf_.pagetextfiles[page] = PageLines();
    pdf_.pagegraphicsfiles[page] = PageLines();
  }
}

void PdfDocumentFilter::compress_closed_pages() {
  // A page's text lines end ("ET") when the next page begins.
  if (compact() && pdf_.pages.size() > 1) compress_pages(pdf_.pages.size() - 1);
}

void PdfDocumentFilter::write_compressed_contents(std::size_t page) {
  if (measuring_) compress_pages(page + 1);
  if (page >= compressed_contents_.size()) throw PdfError("Internal error: a page the measuring pass did not see");
  write_flate_stream("", compressed_contents_[page]);
}

}  // namespace nimbra::pdf
