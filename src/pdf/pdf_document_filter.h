// The PDF writer: the banded renderer's export target. Each drawing call
// becomes content-stream lines kept in memory per page; Finish assembles one
// PDF 1.3 file and writes it to the memory stream (or to the named file).
//
// Usage: construct with an empty file name, set_owner(report), let the
// renderer export into it, then read Stream() from position 0. A writer
// belongs to one thread at a time; writers on different threads share
// nothing but the (immutable) font cache.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/base64_appender.h"
#include "pdf/page_lines.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_error.h"
#include "pdf/pdf_item.h"
#include "pdf/text_encoding.h"
#include "platform/code_page_table.h"
#include "platform/font_provider.h"
#include "platform/rgb_bitmap.h"
#include "platform/settings.h"
#include "device/abstract_export_filter.h"

namespace nimbra::pdf {

class PdfDocumentFilter : public device::AbstractExportFilter {
 public:
  explicit PdfDocumentFilter(std::string filename = {});
  ~PdfDocumentFilter() override;

  std::string GetDescription() const override;
  std::string GetFileExtension() const override;
  std::string GetName() const override;
  bool GetStreaming() const override;

  void Start(int PaperWidth, int PaperHeight, const device::ReportFont& Font) override;
  void EndPage() override;
  void Finish() override;
  void NewPage() override;
  void AcceptGraphic(long double Xoff, long double Yoff, const device::Graphic& graphic) override;
  void TextOut(long double X, long double Y, const device::ReportFont& Font, device::Color BGColor,
               device::Alignment alignment, std::u16string_view Text) override;
  // From the /Widths the font object will carry (custom widths included) and
  // the bytes the text's string will hold; nothing for Type 1 substitutes
  // and while the widths cannot be had (Finish then fails).
  std::optional<double> shown_text_width(const device::ReportFont& Font, std::u16string_view Text) const override;
  // The compact profile keeps a repeated block as a form object that every
  // page showing it draws with Do; the classic profile writes its lines on
  // every page.
  bool begin_repeated_block(const void* key, long double X, long double Y) override;
  void end_repeated_block() override;
  void OpenStream(const std::string& Filename) override;
  void CloseStream() override;
  void ProcessPage() override;
  void StorePage() override;

  // Configuration.
  void SetDocumentInfo(std::string Creator, std::string author, std::string Title, std::string Subject);
  void EndConcat();
  void SetPageParams(long double w, long double h, long double tm, long double tma, long double lma);
  void SetMargins(int TopMarg, int Leftmarg) noexcept;
  // "report name:Type 1 name"; replaces an equal entry, else appends.
  void AddFontMap(const std::string& ssmap);
  // Embeds the TrueType program of a base font name (e.g. "SegoeUI,Bold").
  void AddTTFont(const std::string& FontName);
  // At least 256 blank-separated integers (code 0 first), glyph space.
  void AddCustomWidths(const std::string& FontName, const std::string& widthstr);
  // The inside of a /Differences array.
  void AddCustomEncoding(const std::string& FontName, const std::string& encodingstr);

  // The compact profile: fonts embedded as subsets with /ToUnicode, each
  // picture one image object shown with Do, Flate streams. The classic
  // profile (the default) writes the writer's own format.
  platform::PdfProfile profile() const noexcept { return profile_; }
  void set_profile(platform::PdfProfile v) noexcept { profile_ = v; }
  // Fonts the compact profile left referenced because their licence forbids
  // embedding (base font names), once the document is finished.
  const std::vector<std::string>& unembeddable_fonts() const noexcept { return unembeddable_fonts_; }

  bool FreeStream() const noexcept { return free_stream_; }
  void SetFreeStream(bool v) noexcept { free_stream_ = v; }
  bool TextOnTop() const noexcept { return !text_first_; }
  void SetTextOnTop(bool v) noexcept { text_first_ = !v; }
  bool Concatenating() const noexcept { return pdf_concatenating_; }
  void SetConcatenating(bool v) noexcept { pdf_concatenating_ = v; }
  int TopMargin() const noexcept { return top_margin_; }
  void SetTopMargin(int v) noexcept { top_margin_ = v; }
  int leftMargin() const noexcept { return left_margin_; }
  void SetLeftMargin(int v) noexcept { left_margin_ = v; }
  int PageLength() const noexcept { return page_length_; }
  void SetPageLength(int v) noexcept { page_length_ = v; }
  bool CompressionOn() const noexcept { return pdf_compression_on_; }
  void SetCompressionOn(bool v) noexcept { pdf_compression_on_ = v; }
  pdf::FontHandling FontHandling() const noexcept { return font_handling_; }
  void SetFontHandling(pdf::FontHandling v) noexcept { font_handling_ = v; }
  pdf::BiDiMode BiDiMode() const noexcept { return bidi_mode_; }
  void SetBiDiMode(pdf::BiDiMode v) noexcept { bidi_mode_ = v; }
  pdf::TextEncoding TextEncoding() const noexcept { return text_encoding_; }
  void SetTextEncoding(pdf::TextEncoding v) noexcept { text_encoding_ = v; }

  // Fonts come from the process's provider unless another is given (tests pin
  // their fallback this way).
  void set_font_provider(std::shared_ptr<const platform::FontProvider> provider);
  const platform::FontProvider& font_provider() const;

  // The creation date the document carries, as seconds since 1970 in UTC
  // (reproducible output); without one, or when the moment has no calendar
  // date, the current local time.
  void set_creation_time(std::optional<long long> seconds) noexcept { creation_time_ = seconds; }

  // Finish keeps the document as its Base64 text (standard alphabet, padded,
  // no line breaks) for take_base64_text instead of handing its bytes to the
  // stream or file: the text is encoded while the document is written, and
  // the bytes themselves are never held.
  // A buffer given here that is reusable for the text (LargeBuffer::
  // reusable_for) is taken and written over instead of a new one.
  void set_base64_output(bool v, platform::LargeBuffer* reusable = nullptr) noexcept {
    base64_output_ = v;
    reusable_output_ = reusable;
  }
  codec::Base64Text take_base64_text() noexcept { return std::move(base64_text_); }

  // Read-only views for inspection.
  const std::vector<std::string>& report_fonts() const noexcept { return report_fonts_; }
  const std::vector<std::string>& substituted_fonts() const noexcept { return substituted_fonts_; }
  int page_number() const noexcept { return page_number_; }

  // Internal steps, public so that tests can drive single items.
  void AddItem(PDFItemRec item);
  void AddImageItem(PDFItemRec item);
  // The base font name of a report font ("SegoeUI,Bold").
  static std::string base_font_name(const std::string& font_name, bool bold, bool italic);
  // The font entry: name, style letters, character set, base font name, by tabs.
  static std::string font_entry(const std::string& font_name, bool bold, bool italic, int charset);
  // The Type 1 name a font entry becomes under fhSubstitute.
  std::string SubstituteFontName(const std::string& entry) const;
  // The quarter-ellipse segment line from (x0, y0) to (x3, y3).
  static std::string QuarterEllipse(long double x0, long double y0, long double x3, long double y3,
                                    long double rx, long double ry);
  // The bitmap's RGB samples as ASCII85 (LZW first when CompressionOn) into
  // imgstr, with ImageFilter naming the filters.
  void RenderImageData(const platform::RgbBitmap& bitmap, PDFItemRec& item) const;

 private:
  struct PageSize {
    long double PageWidth = 0;
    long double PageHeight = 0;
  };
  // Per-page storage.
  struct PDFStore {
    std::vector<PageSize> pages;
    std::vector<PageLines> pagetextfiles;
    std::vector<PageLines> pagegraphicsfiles;
  };
  // The object numbers of one font; 0 for those it does not have.
  struct FontObjects {
    int font = 0;
    int descriptor = 0;      // TrueType
    int program = 0;         // an embedded font program
    int program_length = 0;  // the program stream's /Length
    int to_unicode = 0;      // the compact profile's /ToUnicode map
  };

  void require_active() const;
  void point_factors(long double& h, long double& v) const;
  void OpenPageLists();
  void ClosePageLists();
  void WriteItem(PDFItemRec& item);
  // The item's baseline up from the page's foot.
  long double item_y(const PDFItemRec& item) const noexcept {
    return page_height_ - (item.YPos + static_cast<long double>(vert_adjust_));
  }
  void write_text_item(const PDFItemRec& item, std::u16string_view text, long double y);
  std::size_t text_font_index(const PDFItemRec& item);
  void write_graphic_item(const PDFItemRec& item, long double y);
  void write_image_item(PDFItemRec& item, long double y);
  void AddTextLine(std::u16string s);
  void AddTextLine(const std::string& ascii);
  void AddGraphicsLine(const std::string& ascii);
  void AddImageData(std::string data);
  std::size_t line_bytes(std::u16string_view text) const;

  void WriteDocument();
  void WriteLine(const std::string& s);
  void WriteLine(std::u16string s);
  void write_text(std::u16string_view text);
  // A line of characters below U+0100, one byte each.
  void write_latin1(std::string_view text);
  // An encoded line and the encoded line break into the document.
  void write_encoded_line(std::string_view encoded);
  void write_block(const PageLines& lines);
  // A page's graphics and text blocks, in the order the filter writes them.
  void write_page_blocks(std::size_t page);
  void write_raw(std::string_view bytes);
  // The same for bytes every page shares (a picture's data).
  void write_repeated(const std::string& bytes);
  // The writing pass into Base64 text for a document of `size` bytes.
  void write_base64(std::size_t size);
  // The writing pass's bytes, as they are or as Base64.
  void emit(std::string_view bytes);
  void emit_repeated(const std::string& bytes);
  // Objects: a number from allocate_object; begin_object records where the
  // object starts for the cross-reference table and writes "N 0 obj".
  int allocate_object();
  void begin_object(int number);
  // Streams: the data written between begin_stream and end_stream is the
  // stream's, less the line break before "endstream" (line_break bytes).
  // begin_stream_with_length writes "<< /Length N >>" first, N as the
  // measuring pass found it; end_stream returns the length.
  void begin_stream();
  void begin_stream_with_length();
  long long end_stream(long long line_break);
  FontObjects allocate_font_objects(const std::string& entry);
  bool embeds(const std::string& entry) const;
  void WriteType1Font(int index, const std::string& entry, const FontObjects& objects);
  void WriteTrueTypeFont(int index, const std::string& entry, const FontObjects& objects);
  std::array<int, 256> LoadCharWidths(const std::string& entry, const platform::FontFace& face,
                                      int code_page) const;
  std::string BuildFontEncoding(const std::string& entry, int code_page) const;
  // The single-byte code page whose bytes the font's /Encoding names (as
  // WriteType1Font and BuildFontEncoding write it); nothing for a custom
  // /Differences or a multi-byte code page.
  std::optional<int> encoding_code_page(const std::string& entry) const;
  // That code page's table for the text of report_fonts_[index] under
  // FontCodePageEncoding, as the font's encoding stands at its first text;
  // null without one.
  const platform::CodePageTable* text_code_page(std::size_t index);
  void WriteXRefTable(int root, int info);

  // The compact profile's pieces, each in a file of its own.
  bool compact() const noexcept { return profile_ == platform::PdfProfile::Compact; }
  // pdf_compact_fonts.cpp: the bytes a font's text uses; whether the compact
  // profile embeds the font; its subset program, /ToUnicode map and the
  // subset's name tag.
  void note_font_use(std::size_t index, std::u16string_view text, const platform::CodePageTable* code_page);
  bool compact_embeds(std::size_t index, const platform::FontFace& face);
  std::string subset_base_font(std::size_t index, const std::string& base) const;
  void write_subset_program(std::size_t index, const platform::FontFace& face, const FontObjects& objects);
  // pdf_image_objects.cpp: the picture's samples as an image object's data
  // (Flate, DeviceGray when grey), its Do line on a page, and the objects.
  void encode_image_object(const platform::RgbBitmap& bitmap, PDFItemRec& item, bool& grey) const;
  void write_image_use(const PDFItemRec& item, long double y);
  // The pages' /XObject resources: the image objects and the text forms.
  std::string xobject_resources(const std::vector<int>& images, const std::vector<int>& forms) const;
  void write_image_objects(const std::vector<int>& objects);
  // The version line's number: 1.2 (Flate, /ToUnicode), 1.6 when a font
  // program with CFF outlines goes in as OpenType.
  std::string compact_version();
  std::string font_file_key(std::size_t index) const;
  // pdf_compact_contents.cpp: a page's content stream, Flate-compressed; a
  // stream object's dictionary entries (beside /Length and /Filter) and data.
  void write_compressed_contents(std::size_t page);
  // Compresses the pages before `count` not yet compressed, and those the
  // renderer has closed (EndPage).
  void compress_pages(std::size_t count);
  void compress_closed_pages();
  void write_flate_stream(const std::string& entries, const std::string& compressed);
  // Whether a text item's colour (slot 0) or font (slot 1) line repeats the
  // one in force in the same text lines, which the compact profile then
  // leaves out; it notes the line otherwise. Always false in classic.
  bool repeats_text_state(int slot, const std::string& line);
  std::array<std::string, 2> text_state_;
  std::size_t text_state_page_ = 0;              // the page's number (pdf_.pages.size()) it holds for
  std::optional<std::size_t> text_state_form_;  // and the form being recorded then
  // The writing pass's bytes of `write` (lines through the text encoding)
  // into a buffer, the document untouched; the measuring pass uses it.
  std::string captured(const std::function<void()>& write);
  // pdf_text_forms.cpp: the repeated blocks' form objects. A block is kept
  // by its key and place on a page of its size; its text lines are recorded
  // while it is open, in place of the page's, which wait aside.
  struct TextForm {
    const void* key = nullptr;
    long double x = 0, y = 0;
    long double page_width = 0, page_height = 0;
    std::size_t page = 0;            // the page it was recorded on
    PageLines lines;                 // its text items' lines
    std::vector<std::size_t> fonts;  // report_fonts_ indices its text uses
    std::string compressed;          // its content, made by the measuring pass
  };
  void show_text_form(std::size_t index);
  void note_form_font(std::size_t font_index);
  void write_text_forms(const std::vector<int>& objects, const std::vector<FontObjects>& fonts, int procset);
  std::vector<TextForm> text_forms_;
  std::optional<std::size_t> open_form_;  // the form being recorded
  PageLines held_text_;                   // the page's text lines meanwhile
  // Writes into `out` instead of the document while set.
  std::string* capture_ = nullptr;
  std::vector<std::string> compressed_contents_;  // of the first pages, in order
  struct FontUse {
    std::array<bool, 256> codes{};
    std::optional<bool> embeddable;        // the licence's answer, once asked
    bool cff = false;                      // the subset draws with CFF outlines
    std::string subset;                    // the subset program, Flate-compressed, once made
    std::size_t subset_length = 0;         // its size uncompressed
  };
  std::vector<FontUse> font_uses_;
  std::vector<std::string> unembeddable_fonts_;
  platform::PdfProfile profile_ = platform::PdfProfile::Classic;
  std::string creation_date() const;

  // Graphics.
  void accept_shape(long double Xoff, long double Yoff, const device::Graphic& graphic);
  void accept_image(long double Xoff, long double Yoff, const device::Graphic& image);

  bool free_stream_ = false;
  bool first_page_ = true;
  int page_number_ = 0;
  bool pdf_concatenating_ = false;
  pdf::FontHandling font_handling_ = fhNoEmbedding;
  pdf::BiDiMode bidi_mode_ = bdLeftToRight;
  bool made_first_page_files_ = false;
  bool page_open_ = false;
  bool finished_ = false;
  bool text_first_ = false;
  std::string doc_subject_;
  std::string doc_creator_;
  std::string doc_title_;
  std::string doc_author_;
  Dictionary custom_widths_;
  Dictionary custom_encodings_;
  bool pdf_compression_on_ = true;
  PDFStore pdf_;
  std::vector<std::string> report_fonts_;
  std::vector<std::string> embed_fonts_;
  std::vector<std::string> substituted_fonts_;
  long double page_width_ = 595.0L;
  long double page_height_ = 840.0L;
  long double adjust_tm_ = 0;
  long double adjust_lm_ = 0;
  int vert_adjust_ = 0;
  int top_margin_ = 0;
  int left_margin_ = 0;
  int page_length_ = 0;
  long double mm_factor_x_ = 0;
  long double mm_factor_y_ = 0;
  long double point_factor_x_ = 0;
  long double point_factor_y_ = 0;
  pdf::TextEncoding text_encoding_ = pdf::TextEncoding::ASCIIEncoding;
  // By font index: text_code_page's answer once asked (tables live for the process).
  std::vector<std::optional<const platform::CodePageTable*>> text_code_pages_;
  // The font of the latest text item and its index in report_fonts_.
  struct TextFont {
    std::string name;
    bool bold = false, italic = false;
    std::uint8_t charset = 0;
    std::optional<std::size_t> index;
  };
  TextFont last_text_font_;
  std::string text_line_;  // a text item's line being built, reused
  std::string text_bytes_;  // a text item's code-page bytes, reused
  mutable std::map<std::string, std::array<int, 256>> shown_widths_;  // by font entry, for shown_text_width
  mutable std::shared_ptr<const platform::FontProvider> font_provider_;  // set on first use
  std::optional<long long> creation_time_;

  // Image data already encoded in this document, by picture and placement:
  // a report repeats its logo and text blocks on every page, and encoding
  // them again would give the same bytes.
  struct EncodedImage {
    std::shared_ptr<const platform::RgbBitmap> picture;  // keeps the key's address valid
    int width, height, tag;
    bool stretch, compressed;
    int pixel_width, pixel_height;  // the raster's size; no image when either is 0
    std::shared_ptr<const std::string> data;
    std::string filter;
    bool grey = false;  // compact: DeviceGray samples
  };
  std::vector<EncodedImage> encoded_images_;
  long long document_position_ = 0;  // P while the document is written
  std::vector<std::uint8_t> document_;  // the file's bytes while it is written
  bool measuring_ = false;              // a pass that only counts P
  std::string line_break_;              // "\r\n" in the text encoding, once the writing pass needs it
  std::string encoded_line_;            // the line being written, reused
  std::u16string widened_line_;         // the same for a Latin-1 line that needs converting
  std::string graphics_line_;           // a graphics line being built, reused
  bool base64_output_ = false;
  std::optional<codec::Base64Appender> base64_;  // the writing pass's encoder in Base64 output
  codec::Base64Text base64_text_;                // what it wrote
  platform::LargeBuffer* reusable_output_ = nullptr;  // not owned
  std::vector<long long> object_offsets_;  // P of each object by number - 1; -1 until begun
  std::vector<long long> stream_lengths_;  // the direct /Length values, found by the measuring pass
  std::size_t next_stream_ = 0;            // the next such stream's index
  long long stream_data_start_ = -1;       // P where the open stream's data begins
  bool stream_length_direct_ = false;      // the open stream's /Length is in stream_lengths_
};

}  // namespace nimbra::pdf
