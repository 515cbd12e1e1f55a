#include "pdf/pdf_document_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "codec/base64.h"
#include "pdf/pdf_format.h"
#include "platform/ascii.h"
#include "platform/calendar_time.h"
#include "platform/code_page.h"

namespace nimbra::pdf {

namespace {

// Points per millimetre, 72 / 25.4 (= 360 / 127) rounded once to extended
// precision. Every layout number goes through millimetres_to_points, a single
// extended product: at 96 pixels per inch the point factor comes out one unit
// in the last place below 0.75, and Letter's 2794 tenths a hair below 792
// points, so whole results truncate to the number below.
constexpr long double kPointsPerMillimetre = 360.0L / 127.0L;
long double millimetres_to_points(long double mm) noexcept { return mm * kPointsPerMillimetre; }

using device::round_half_even;

}  // namespace

PdfDocumentFilter::PdfDocumentFilter(std::string filename) : AbstractExportFilter(std::move(filename)) {
  substituted_fonts_ = {"Arial:Helvetica", "Times New Roman:Times", "Courier New:Courier"};
  SetDocumentInfo("Nimbra", "", "", "");
}

PdfDocumentFilter::~PdfDocumentFilter() = default;

std::string PdfDocumentFilter::GetDescription() const { return "PDF document filter"; }
std::string PdfDocumentFilter::GetFileExtension() const { return "PDF"; }
std::string PdfDocumentFilter::GetName() const { return "PDF document"; }
bool PdfDocumentFilter::GetStreaming() const { return false; }

void PdfDocumentFilter::set_font_provider(std::shared_ptr<const platform::FontProvider> provider) {
  font_provider_ = std::move(provider);
}

const platform::FontProvider& PdfDocumentFilter::font_provider() const {
  // A writer that only draws shapes never needs the process's provider.
  if (!font_provider_) font_provider_ = platform::FontProvider::shared();
  return *font_provider_;
}

void PdfDocumentFilter::require_active() const {
  if (finished_) throw PdfError("The PDF document is already finished");
}

void PdfDocumentFilter::Start(int PaperWidth, int PaperHeight, const device::ReportFont& Font) {
  require_active();
  ExportFilter::Start(PaperWidth, PaperHeight, Font);
  OpenStream(filename_);
}

void PdfDocumentFilter::OpenStream(const std::string& Filename) {
  if (!Filename.empty()) return;
  stream_ = std::make_shared<platform::MemoryStream>();
  free_stream_ = false;
}

void PdfDocumentFilter::CloseStream() {}
void PdfDocumentFilter::EndPage() { compress_closed_pages(); }
void PdfDocumentFilter::StorePage() {}

void PdfDocumentFilter::ProcessPage() {
  page_processed_ = true;
  StorePage();
}

void PdfDocumentFilter::NewPage() {
  require_active();
  if (first_page_) {
    first_page_ = false;
    return;
  }
  PDFItemRec item;
  item.ItemType = IT_NEWPAGE;
  AddItem(std::move(item));
}

void PdfDocumentFilter::SetDocumentInfo(std::string Creator, std::string author, std::string Title,
                                        std::string Subject) {
  doc_creator_ = std::move(Creator);
  doc_author_ = std::move(author);
  doc_title_ = std::move(Title);
  doc_subject_ = std::move(Subject);
}

void PdfDocumentFilter::EndConcat() {
  pdf_concatenating_ = false;
  Finish();
}

void PdfDocumentFilter::SetPageParams(long double w, long double h, long double tm, long double tma,
                                      long double lma) {
  page_width_ = w;
  page_height_ = h;
  top_margin_ = static_cast<int>(round_half_even(tm));
  adjust_tm_ = tma;
  adjust_lm_ = lma;
}

void PdfDocumentFilter::SetMargins(int TopMarg, int Leftmarg) noexcept {
  top_margin_ = TopMarg;
  left_margin_ = Leftmarg;
}

void PdfDocumentFilter::point_factors(long double& h, long double& v) const {
  if (owner_ == nullptr) throw PdfError("PDF export needs the report being exported (owner not set)");
  const device::ReportDevice& device = owner_->Device();
  const long double mm_x = 1.0L / (device.XFactor() * 10.0L);
  const long double mm_y = 1.0L / (device.YFactor() * 10.0L);
  h = millimetres_to_points(mm_x);
  v = millimetres_to_points(mm_y);
}

void PdfDocumentFilter::OpenPageLists() {
  if (owner_ == nullptr) throw PdfError("PDF export needs the report being exported (owner not set)");
  const device::ReportDevice& device = owner_->Device();
  mm_factor_x_ = 1.0L / (device.XFactor() * 10.0L);
  mm_factor_y_ = 1.0L / (device.YFactor() * 10.0L);
  point_factors(point_factor_x_, point_factor_y_);
  adjust_tm_ = 0;
  adjust_lm_ = 0;
  ++page_number_;
  const device::PageSetup& page = owner_->Page();
  page_width_ = millimetres_to_points(static_cast<long double>(round_half_even(page.Width)) * 0.1L);
  page_height_ = millimetres_to_points(static_cast<long double>(round_half_even(page.Length)) * 0.1L);
  pdf_.pages.push_back({page_width_, page_height_});
  pdf_.pagetextfiles.emplace_back();
  pdf_.pagegraphicsfiles.emplace_back();
  made_first_page_files_ = true;
  page_open_ = true;
}

void PdfDocumentFilter::ClosePageLists() {
  AddTextLine(std::string("ET"));
  page_open_ = false;
}

std::size_t PdfDocumentFilter::line_bytes(std::u16string_view text) const {
  return encoded_size(text, text_encoding_) + encoded_size(u"\r\n", text_encoding_);
}

void PdfDocumentFilter::AddTextLine(std::u16string s) { pdf_.pagetextfiles.back().add_text(s); }

void PdfDocumentFilter::AddTextLine(const std::string& ascii) {
  if (platform::is_ascii(ascii)) {
    pdf_.pagetextfiles.back().add_text(std::string_view(ascii));
    return;
  }
  AddTextLine(std::u16string(ascii.begin(), ascii.end()));
}

void PdfDocumentFilter::AddGraphicsLine(const std::string& ascii) {
  if (platform::is_ascii(ascii)) {
    pdf_.pagegraphicsfiles.back().add_text(std::string_view(ascii));
    return;
  }
  pdf_.pagegraphicsfiles.back().add_text(std::u16string(ascii.begin(), ascii.end()));
}

void PdfDocumentFilter::AddImageData(std::string data) {
  // Image data reaches the file as bytes, whatever the text encoding.
  data.append("\r\n");
  pdf_.pagegraphicsfiles.back().add_raw(data);
}

void PdfDocumentFilter::AddItem(PDFItemRec item) {
  if (!made_first_page_files_) OpenPageLists();
  item.YPos += adjust_tm_;
  item.XPos += adjust_lm_;
  if (bidi_mode_ == bdRightToLeft) {
    // Reverse by characters: a surrogate pair stays in order.
    std::u16string reversed;
    reversed.reserve(item.FText.size());
    for (std::size_t i = item.FText.size(); i > 0;) {
      --i;
      if (i > 0 && item.FText[i] >= 0xDC00 && item.FText[i] < 0xE000 && item.FText[i - 1] >= 0xD800 &&
          item.FText[i - 1] < 0xDC00) {
        reversed.push_back(item.FText[i - 1]);
        reversed.push_back(item.FText[i]);
        --i;
      } else {
        reversed.push_back(item.FText[i]);
      }
    }
    item.FText = std::move(reversed);
  }
  WriteItem(item);
}

void PdfDocumentFilter::AddImageItem(PDFItemRec item) {
  if (!made_first_page_files_) OpenPageLists();
  item.YPos += adjust_tm_;
  item.XPos += adjust_lm_;
  WriteItem(item);
}

void PdfDocumentFilter::WriteItem(PDFItemRec& item) {
  if (item.ItemType == IT_INVALID) throw PdfError("Internal error: IT_INVALID");
  const long double y = item_y(item);
  switch (item.ItemType) {
    case IT_NEWPAGE:
      ClosePageLists();
      OpenPageLists();
      break;
    case IT_TEXT:
      write_text_item(item, item.FText, y);
      break;
    case IT_GRAPHIC:
      write_graphic_item(item, y);
      break;
    case IT_IMAGE:
      write_image_item(item, y);
      break;
    case IT_INVALID:
      break;
  }
}

void PdfDocumentFilter::Finish() {
  require_active();
  if (pdf_concatenating_) return;
  if (!made_first_page_files_) OpenPageLists();
  std::vector<std::uint8_t> bytes;
  try {
    // A first pass only sizes the file, so that its bytes are held once
    // rather than in a buffer that keeps doubling.
    measuring_ = true;
    WriteDocument();
    measuring_ = false;
    const long long measured = document_position_;
    const std::size_t size = byte_order_mark(text_encoding_).size() + static_cast<std::size_t>(measured);
    if (base64_output_) {
      write_base64(size);
    } else {
      document_.reserve(size);
      WriteDocument();
      if (document_.size() != size) throw PdfError("Internal error: the passes differ in the document's size");
      bytes.swap(document_);
    }
    if (document_position_ != measured) throw PdfError("Internal error: the passes differ in the document's size");
  } catch (...) {
    measuring_ = false;
    base64_.reset();
    base64_text_ = {};
    std::vector<std::uint8_t>().swap(document_);
    throw;
  }
  if (base64_output_) {
    // The text waits for take_base64_text.
  } else if (!filename_.empty()) {
    std::ofstream out(filename_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw PdfError("Cannot write the PDF file \"" + filename_ + "\"");
  } else if (!stream_ || stream_->bytes.empty()) {
    // A new stream takes the bytes as they are rather than a copy of them.
    if (!stream_) stream_ = std::make_shared<platform::MemoryStream>();
    stream_->bytes.swap(bytes);
    stream_->position = stream_->bytes.size();
  } else {
    stream_->write(bytes);
  }
  finished_ = true;
  ExportFilter::Finish();
}

void PdfDocumentFilter::write_base64(std::size_t size) {
  const std::size_t length = codec::base64_encoded_length(size);
  codec::Base64Text text{reusable_output_ != nullptr && reusable_output_->reusable_for(length + 1)
                             ? std::move(*reusable_output_)
                             : platform::LargeBuffer(length + 1),
                         length};
  base64_.emplace(text.text.data(), length);
  WriteDocument();
  base64_->finish();
  const std::size_t written = base64_->size();
  base64_.reset();
  if (written != length) throw PdfError("Internal error: the passes differ in the document's size");
  text.text.data()[length] = '\0';
  base64_text_ = std::move(text);
}

// ---------------------------------------------------------------------------
// Document assembly: lines are encoded straight into the file's bytes; P
// counts them as the text encoding sizes them, without the byte-order mark.

void PdfDocumentFilter::write_text(std::u16string_view text) {
  if (measuring_) {
    document_position_ += static_cast<long long>(line_bytes(text));
    return;
  }
  encoded_line_.clear();
  if (!append_plain_ascii(encoded_line_, text, text_encoding_)) encoded_line_ = encode_text(text, text_encoding_);
  write_encoded_line(encoded_line_);
}

void PdfDocumentFilter::write_encoded_line(std::string_view encoded) {
  if (line_break_.empty()) line_break_ = encode_text(u"\r\n", text_encoding_);
  emit(encoded);
  emit(line_break_);
  document_position_ += static_cast<long long>(encoded.size() + line_break_.size());
}

void PdfDocumentFilter::write_latin1(std::string_view text) {
  // Plain ASCII in an encoding that keeps it byte for byte goes as it is.
  const bool ascii = platform::is_ascii(text);
  if (ascii && writes_ascii_as_is(text_encoding_)) {
    if (measuring_) {
      document_position_ += static_cast<long long>(text.size() + line_bytes(u""));
      return;
    }
    write_encoded_line(text);
    return;
  }
  widened_line_.assign(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    widened_line_[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  write_text(widened_line_);
}

void PdfDocumentFilter::WriteLine(std::u16string s) {
  if (!s.empty()) write_text(s);
}

void PdfDocumentFilter::WriteLine(const std::string& s) {
  // ASCII is its own UTF-8: no conversion needed.
  if (s.empty()) return;
  if (platform::is_ascii(s)) {
    write_latin1(s);
    return;
  }
  WriteLine(platform::utf8_to_utf16(s));
}

void PdfDocumentFilter::write_block(const PageLines& lines) {
  if (lines.empty()) return;
  lines.for_each([this](std::u16string_view text) { write_text(text); },
                 [this](std::string_view latin1) { write_latin1(latin1); },
                 [this](std::string_view bytes) { write_raw(bytes); },
                 [this](const std::string& bytes) { write_repeated(bytes); });
  // The block as a whole is one more line: its own line break follows.
  write_text(u"");
}

void PdfDocumentFilter::write_page_blocks(std::size_t page) {
  const PageLines& graphics = pdf_.pagegraphicsfiles[page];
  const PageLines& text = pdf_.pagetextfiles[page];
  if (!text_first_) {
    write_block(graphics);
    WriteLine(std::string("BT"));
    write_block(text);
  } else {
    WriteLine(std::string("BT"));
    write_block(text);
    write_block(graphics);
  }
}

void PdfDocumentFilter::write_raw(std::string_view bytes) {
  if (!measuring_) emit(bytes);
  document_position_ += static_cast<long long>(bytes.size());
}

void PdfDocumentFilter::write_repeated(const std::string& bytes) {
  if (!measuring_) emit_repeated(bytes);
  document_position_ += static_cast<long long>(bytes.size());
}

void PdfDocumentFilter::emit(std::string_view bytes) {
  if (capture_ != nullptr) {
    capture_->append(bytes);
  } else if (base64_) {
    base64_->append(bytes);
  } else {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    document_.insert(document_.end(), begin, begin + bytes.size());
  }
}

void PdfDocumentFilter::emit_repeated(const std::string& bytes) {
  if (base64_ && capture_ == nullptr)
    base64_->append_repeated(bytes);
  else
    emit(bytes);
}

int PdfDocumentFilter::allocate_object() {
  object_offsets_.push_back(-1);
  return static_cast<int>(object_offsets_.size());
}

void PdfDocumentFilter::begin_object(int number) {
  if (number < 1 || static_cast<std::size_t>(number) > object_offsets_.size())
    throw PdfError("Internal error: object " + format_int(number) + " was not allocated");
  long long& offset = object_offsets_[static_cast<std::size_t>(number) - 1];
  if (offset >= 0) throw PdfError("Internal error: object " + format_int(number) + " written twice");
  offset = document_position_;
  WriteLine(format_int(number) + " 0 obj");
}

namespace {

std::string length_line(long long length) { return "<< /Length " + format_int(length) + " >>"; }

}  // namespace

void PdfDocumentFilter::begin_stream() {
  WriteLine(std::string("stream"));
  stream_data_start_ = document_position_;
}

void PdfDocumentFilter::begin_stream_with_length() {
  // The measuring pass writes 0 and learns the length at end_stream.
  if (measuring_) stream_lengths_.push_back(0);
  if (next_stream_ >= stream_lengths_.size()) throw PdfError("Internal error: a stream the measuring pass did not see");
  WriteLine(length_line(stream_lengths_[next_stream_]));
  stream_length_direct_ = true;
  begin_stream();
}

long long PdfDocumentFilter::end_stream(long long line_break) {
  const long long length = document_position_ - stream_data_start_ - line_break;
  if (stream_length_direct_) {
    long long& recorded = stream_lengths_[next_stream_++];
    if (measuring_) {
      recorded = length;
      // P counted the dictionary line with a length of 0: count the real one.
      document_position_ += static_cast<long long>(line_bytes(platform::utf8_to_utf16(length_line(length)))) -
                            static_cast<long long>(line_bytes(platform::utf8_to_utf16(length_line(0))));
    } else if (recorded != length) {
      throw PdfError("Internal error: a stream's length differs between the passes");
    }
    stream_length_direct_ = false;
  }
  WriteLine(std::string("endstream"));
  return length;
}

namespace {

// "\" "(" ")" escaped as in a PDF string.
std::string escape_pdf_string(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

void PdfDocumentFilter::WriteDocument() {
  document_position_ = 0;
  object_offsets_.clear();
  next_stream_ = 0;
  if (measuring_) stream_lengths_.clear();
  document_.clear();
  line_break_.clear();
  const std::string_view bom = byte_order_mark(text_encoding_);
  if (!measuring_) emit(bom);
  if (page_open_) ClosePageLists();
  const std::size_t n = pdf_.pages.size();

  // Every object number, allocated here in the file's order: the catalog and
  // the page tree name objects written after them, each page its contents.
  const int catalog = allocate_object();
  const int outlines = allocate_object();
  const int page_tree = allocate_object();
  struct PageObjects {
    int page, contents;
  };
  std::vector<PageObjects> page_objects;
  page_objects.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int page = allocate_object();
    page_objects.push_back({page, allocate_object()});
  }
  std::vector<FontObjects> font_objects;
  font_objects.reserve(report_fonts_.size());
  for (const std::string& entry : report_fonts_) font_objects.push_back(allocate_font_objects(entry));
  std::vector<int> image_objects;
  if (compact())
    for (std::size_t i = 0; i < encoded_images_.size(); ++i) image_objects.push_back(allocate_object());
  std::vector<int> form_objects;
  for (std::size_t i = 0; i < text_forms_.size(); ++i) form_objects.push_back(allocate_object());
  const int info = allocate_object();
  const int procset = allocate_object();
  auto reference = [](int object) { return format_int(object) + " 0 R"; };

  // Flate and /ToUnicode are the newest features the compact profile uses.
  WriteLine(compact() ? "%PDF-" + compact_version() : std::string("%PDF-1.3"));
  WriteLine(std::u16string(u"%\u00C5\u00AD\u006F\u0081"));

  begin_object(catalog);
  WriteLine(std::string("<<"));
  WriteLine(std::string("/Type /Catalog"));
  WriteLine("/Pages " + reference(page_tree));
  WriteLine("/Outlines " + reference(outlines));
  WriteLine(std::string("/ViewerPreferences << /HideToolbar false /FitWindow true >>"));
  WriteLine(std::string(">>"));
  WriteLine(std::string("endobj"));

  begin_object(outlines);
  for (const char* line : {"<<", "/Type /Outlines", "/Count 0", ">>", "endobj"}) WriteLine(std::string(line));

  begin_object(page_tree);
  WriteLine(std::string("<<"));
  WriteLine(std::string("/Type /Pages"));
  WriteLine("/Count " + format_int(static_cast<long long>(n)));
  std::string kids = "/Kids [";
  for (const PageObjects& objects : page_objects) kids += reference(objects.page) + " ";
  kids = kids.substr(0, kids.find_last_not_of(' ') + 1) + "]";
  WriteLine(kids);
  WriteLine("/MediaBox [0 0 " + format_d(pdf_.pages[0].PageWidth) + " " + format_d(pdf_.pages[0].PageHeight) + "]");
  WriteLine(std::string("/Resources << "));
  WriteLine(std::string("/Font << "));
  for (std::size_t i = 0; i < report_fonts_.size(); ++i) {
    WriteLine("  /F" + format_digits(static_cast<long long>(i), 2) + " " + reference(font_objects[i].font) + " ");
  }
  WriteLine(std::string("  >>"));
  if (!image_objects.empty() || !form_objects.empty()) WriteLine(xobject_resources(image_objects, form_objects));
  WriteLine("/ProcSet " + reference(procset));
  WriteLine(std::string(">>"));
  WriteLine(std::string(">>"));
  WriteLine(std::string("endobj"));

  for (std::size_t i = 0; i < n; ++i) {
    begin_object(page_objects[i].page);
    WriteLine(std::string("<<"));
    WriteLine(std::string("/Type /Page"));
    WriteLine("/Parent " + reference(page_tree));
    WriteLine("/Contents " + reference(page_objects[i].contents));
    WriteLine("/MediaBox [0 0 " + format_d(pdf_.pages[i].PageWidth) + " " + format_d(pdf_.pages[i].PageHeight) +
              "]");
    WriteLine(std::string(">>"));
    WriteLine(std::string("endobj"));

    // Each block ends with a line break of its own; the last block's is the
    // one before "endstream" (the text block always has "ET").
    begin_object(page_objects[i].contents);
    if (compact()) {
      write_compressed_contents(i);
      WriteLine(std::string("endobj"));
      continue;
    }
    begin_stream_with_length();
    write_page_blocks(i);
    end_stream(static_cast<long long>(line_bytes(u"")));
    WriteLine(std::string("endobj"));
  }

  for (std::size_t i = 0; i < report_fonts_.size(); ++i) {
    if (font_handling_ == fhSubstitute)
      WriteType1Font(static_cast<int>(i), report_fonts_[i], font_objects[i]);
    else
      WriteTrueTypeFont(static_cast<int>(i), report_fonts_[i], font_objects[i]);
  }

  if (!image_objects.empty()) write_image_objects(image_objects);
  if (!form_objects.empty()) write_text_forms(form_objects, font_objects, procset);

  begin_object(info);
  WriteLine(std::string("<<"));
  WriteLine("/CreationDate (" + creation_date() + ")");
  WriteLine(std::string("/Producer (Nimbra PDF Export)"));
  WriteLine("/Subject (" + escape_pdf_string(doc_subject_) + " )");
  WriteLine("/Creator (" + escape_pdf_string(doc_creator_) + ")");
  WriteLine("/Title (" + escape_pdf_string(doc_title_) + ")");
  WriteLine("/Author (" + escape_pdf_string(doc_author_) + ")");
  WriteLine(std::string(">>"));
  WriteLine(std::string("endobj"));

  begin_object(procset);
  WriteLine(std::string("[/PDF /Text]"));
  WriteLine(std::string("endobj"));

  WriteXRefTable(catalog, info);
}

void PdfDocumentFilter::WriteXRefTable(int root, int info) {
  const long long xref_position = document_position_;
  const std::string size = format_int(static_cast<long long>(object_offsets_.size()) + 1);
  WriteLine(std::string("xref"));
  WriteLine("0 " + size);
  WriteLine(std::string("0000000000 65535 f"));
  for (std::size_t i = 0; i < object_offsets_.size(); ++i) {
    if (object_offsets_[i] < 0)
      throw PdfError("Internal error: object " + format_int(static_cast<long long>(i) + 1) + " was not written");
    WriteLine(format_digits(object_offsets_[i], 10) + " 00000 n");
  }
  WriteLine(std::string("trailer"));
  WriteLine(std::string("<<"));
  WriteLine("/Size " + size);
  WriteLine("/Root " + format_int(root) + " 0 R");
  WriteLine("/Info " + format_int(info) + " 0 R");
  WriteLine(std::string(">>"));
  WriteLine(std::string("startxref"));
  WriteLine(format_int(xref_position));
  WriteLine(std::string("%%EOF"));
}

std::string PdfDocumentFilter::creation_date() const {
  std::tm parts{};
  const bool fixed = creation_time_ && platform::utc_calendar_time(static_cast<std::time_t>(*creation_time_), parts);
  if (!fixed) {
    const std::time_t now = std::time(nullptr);
    if (!platform::local_calendar_time(now, parts)) parts = std::tm{};
  }
  return "D:" + format_digits(parts.tm_year + 1900, 4) + format_digits(parts.tm_mon + 1, 2) +
         format_digits(parts.tm_mday, 2) + format_digits(parts.tm_hour, 2) + format_digits(parts.tm_min, 2) +
         format_digits(parts.tm_sec, 2);
}

}  // namespace nimbra::pdf
