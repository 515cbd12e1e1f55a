// Text items and font objects of the PDF writer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "pdf/glyph_table.h"
#include "pdf/pdf_document_filter.h"
#include "pdf/pdf_format.h"
#include "pdf/font_entry_fields.h"
#include "platform/ascii.h"
#include "platform/code_page.h"
#include "platform/code_page_table.h"

namespace nimbra::pdf {

namespace {

// The index is padded to two digits: 7 gives "F07" and 123 gives "F123". The Tf operator in
// write_text_item and the /Name of the font objects both take their name from here, so page text
// and font objects agree on it.
std::string resource_name(std::size_t index) { return "F" + format_digits(static_cast<long long>(index), 2); }

// The Windows code page of a font character set.
int code_page_of_charset(int charset) noexcept {
  // Charsets without a case of their own, among them the 1 that charset_of falls back to, use
  // 1252.
  switch (charset) {
    case 128: return 932;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 1252;
  }
}

// A whole token as a 32-bit integer: optional sign and decimal digits, or "$"
// and hexadecimal digits.
bool parse_integer(const std::string& token, int& value) noexcept {
  // On failure value keeps its old content, as it is written only after the last check. A sign may
  // stand before the dollar: "-$10" gives -16.
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (!digits.empty() && digits[0] == '$') {
    base = 16;
    digits.remove_prefix(1);
  }
  // std::from_chars takes a minus sign itself, so without this test "--5" would pass as a number.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
  // Parsing in 64 bits and testing the range after the sign is applied lets "-2147483648" through
  // although 2147483648 is too large, and rejects "$FFFFFFFF" (4294967295).
  long long parsed = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, base);
  // The end pointer must reach the end of the token, so "12x" is refused and not read as 12.
  if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) return false;
  if (negative) parsed = -parsed;
  if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

// No bounds check here: the caller makes sure that at + 1 lies inside data, and for be32 that at +
// 3 does.
std::uint16_t be16(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return (static_cast<std::uint32_t>(data[at]) << 24) | (static_cast<std::uint32_t>(data[at + 1]) << 16) |
         (static_cast<std::uint32_t>(data[at + 2]) << 8) | data[at + 3];
}

// An empty offset means that the table was not found; its length is meaningful only together with
// the offset.
struct TableOffsets {
  std::optional<std::size_t> os2;
  std::size_t os2_length = 0;
  std::optional<std::size_t> head;
  std::size_t head_length = 0;
};

// The sfnt table directory; entries that point outside the file are ignored.
TableOffsets find_tables(std::span<const std::uint8_t> data) noexcept {
  TableOffsets tables;
  // The header takes 12 bytes, with the table count at byte 4. The records follow, 16 bytes each:
  // the tag at 0, the offset at 8 and the length at 12.
  if (data.size() < 12) return tables;
  const std::size_t count = be16(data, 4);
  for (std::size_t t = 0; t < count; ++t) {
    const std::size_t record = 12 + 16 * t;
    // The count comes from the file and may promise more records than there are bytes, so the walk
    // ends at the first record that doesn't fit.
    if (record + 16 > data.size()) break;
    const std::string_view tag(reinterpret_cast<const char*>(data.data() + record), 4);
    const std::size_t offset = be32(data, record + 8);
    const std::size_t length = be32(data, record + 12);
    // The length is compared with what remains after the offset, because a sum of two 32-bit
    // values could wrap where size_t has 32 bits. In a file of 1000 bytes, offset 900 with length
    // 200 is skipped, since only 100 bytes remain.
    if (offset > data.size() || length > data.size() - offset) continue;
    // The first usable record of a tag wins; a later duplicate changes nothing.
    if (tag == "OS/2" && !tables.os2) {
      tables.os2 = offset;
      tables.os2_length = length;
    } else if (tag == "head" && !tables.head) {
      tables.head = offset;
      tables.head_length = length;
    }
  }
  return tables;
}

std::string escape_text(std::u16string_view text) {
  // Works on UTF-16 and returns UTF-8. The euro's escape is appended whole, so its own backslash
  // isn't doubled.
  std::u16string out;
  out.reserve(text.size() + 8);
  for (const char16_t c : text) {
    if (c == u'\\' || c == u'(' || c == u')') {
      out.push_back(u'\\');
      out.push_back(c);
    } else if (c == u'\u20AC') {
      out.append(u"\\200");  // the euro's code in the font's encoding
    } else {
      out.push_back(c);
    }
  }
  return platform::utf16_to_utf8(out);
}

// Code-page bytes as the inside of a PDF string: "\\" "(" ")" escaped, the
// euro as an octal escape of its byte, as the other text path writes it;
// control bytes too, since a reader would take a raw line break in a string
// as a bare LF. The other bytes go as they are: the font's /Encoding names
// their glyphs.
void append_escaped_bytes(std::string& out, std::string_view bytes, const platform::CodePageTable& code_page) {
  // The table may be null; then no byte counts as the euro, and only the delimiters and control
  // bytes are escaped.
  const std::array<char16_t, 256>* characters = code_page.byte_characters();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '(' || c == ')') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20 || b == 0x7F || (characters != nullptr && (*characters)[b] == u'\u20AC')) {
      // Three octal digits are written even for small values, so that a digit following in the
      // text can't be read as part of the escape. Byte 0x0D becomes \015 and byte 0x80 becomes
      // \200.
      const char escape[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                              static_cast<char>('0' + (b & 7))};
      out.append(escape, 4);
    } else {
      out.push_back(c);
    }
  }
}

// The bytes a PDF string shows: the inside of a literal string with the
// escapes this writer makes ("\\\\", "\\(", "\\)", octal codes) resolved.
std::string unescaped(std::string_view written) {
  std::string out;
  out.reserve(written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (written[i] != '\\' || i + 1 == written.size()) {
      out.push_back(written[i]);
      continue;
    }
    // Up to three octal digits make one byte: \200 gives 2 * 64 = 128. With no octal digit after
    // the backslash, the next character is taken literally.
    int code = 0, digits = 0;
    while (digits < 3 && i + 1 < written.size() && written[i + 1] >= '0' && written[i + 1] <= '7') {
      code = code * 8 + (written[++i] - '0');
      ++digits;
    }
    out.push_back(digits > 0 ? static_cast<char>(code) : written[++i]);
  }
  return out;
}

int charset_of(const std::string& field) noexcept {
  // std::from_chars leaves the variable alone when it fails, so an empty or unreadable field
  // yields 1.
  int charset = 1;
  std::from_chars(field.data(), field.data() + field.size(), charset);
  return charset;
}

std::string format_degrees(int tenths) {
  // Whole degrees go out without a decimal: -120 gives "-12", while -125 gives "-12.5".
  if (tenths % 10 == 0) return format_int(tenths / 10);
  return format_fixed(static_cast<long double>(tenths) / 10.0L, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Font names

std::string PdfDocumentFilter::base_font_name(const std::string& font_name, bool bold, bool italic) {
  // Only spaces are dropped. "My Font" in bold italic gives "MyFont,BoldItalic", and this form is
  // the key for the embed list, the custom widths and the custom encodings.
  std::string base;
  for (const char c : font_name) {
    if (c != ' ') base.push_back(c);
  }
  if (bold || italic) {
    base += ",";
    if (bold) base += "Bold";
    if (italic) base += "Italic";
  }
  return base;
}

std::string PdfDocumentFilter::font_entry(const std::string& font_name, bool bold, bool italic, int charset) {
  // The entry is one string of four tab-separated fields: trimmed name, style letters, charset and
  // base font name. It identifies a font in report_fonts_ and shown_widths_, and the other methods
  // take it apart again with font_entry_fields, so the order of the fields must stay.
  const std::string name = trim(font_name);
  std::string style;
  if (bold) style += "B";
  if (italic) style += "I";
  return name + "\t" + style + "\t" + format_int(charset) + "\t" + base_font_name(name, bold, italic);
}

std::string PdfDocumentFilter::SubstituteFontName(const std::string& entry) const {
  const std::vector<std::string> fields = font_entry_fields(entry);
  const std::string& name = fields[0];
  const bool bold = fields[1].find('B') != std::string::npos;
  const bool italic = fields[1].find('I') != std::string::npos;
  // Courier remains the family when no mapping fits or its target isn't one of the standard
  // families below.
  std::string family = "Courier";
  const auto mapping = std::find_if(substituted_fonts_.begin(), substituted_fonts_.end(),
                                    [&](const std::string& m) { return platform::ascii_istarts_with(m, name); });
  if (mapping != substituted_fonts_.end()) {
    const std::size_t colon = mapping->find(':');
    std::string target = colon == std::string::npos ? std::string() : mapping->substr(colon + 1);
    if (target.empty()) target = "Courier";
    // The target's own style is cut off, because the style comes from the entry: a target of
    // "helvetica-bold" for an italic font gives "Helvetica-Oblique".
    target = target.substr(0, target.find('-'));
    for (const char* standard : {"Courier", "Helvetica", "Times", "Symbol", "ZapfDingbats"}) {
      if (platform::ascii_iequals(target, standard)) family = standard;
    }
  }
  std::string result = family;
  if (bold || italic) result += "-";
  if (bold) result += "Bold";
  // Helvetica and Courier name their slanted faces Oblique, Times names its Italic.
  if (italic) result += (family == "Helvetica" || family == "Courier") ? "Oblique" : "Italic";
  return result;
}

void PdfDocumentFilter::AddFontMap(const std::string& ssmap) {
  // Text without a colon becomes a mapping with an empty target, which SubstituteFontName reads as
  // Courier.
  const std::size_t colon = ssmap.find(':');
  const std::string left = trim(ssmap.substr(0, colon));
  const std::string right = colon == std::string::npos ? std::string() : trim(ssmap.substr(colon + 1));
  const std::string mapping = left + ":" + right;
  // Whole mappings are compared, target included. An equal one is overwritten where it stands, so
  // its place in the order that SubstituteFontName searches doesn't change.
  auto it = std::find_if(substituted_fonts_.begin(), substituted_fonts_.end(),
                         [&](const std::string& m) { return platform::ascii_iequals(m, mapping); });
  if (it != substituted_fonts_.end())
    *it = mapping;
  else
    substituted_fonts_.push_back(mapping);
}

// The name has to be in the form that base_font_name makes, without spaces and with the style
// suffix, since embeds compares it with that field of the entry. Repeats that differ only in case
// are dropped.
void PdfDocumentFilter::AddTTFont(const std::string& FontName) {
  if (std::none_of(embed_fonts_.begin(), embed_fonts_.end(),
                   [&](const std::string& f) { return platform::ascii_iequals(f, FontName); }))
    embed_fonts_.push_back(FontName);
}

// Keyed by base font name. LoadCharWidths splits and checks the text, so a wrong list shows up as
// a PdfError when the widths are first needed.
void PdfDocumentFilter::AddCustomWidths(const std::string& FontName, const std::string& widthstr) {
  custom_widths_.Add(FontName, widthstr);
}

// Keyed by base font name. BuildFontEncoding puts the text between the brackets of /Differences
// unchanged, so it must already be PDF syntax.
void PdfDocumentFilter::AddCustomEncoding(const std::string& FontName, const std::string& encodingstr) {
  custom_encodings_.Add(FontName, encodingstr);
}

// ---------------------------------------------------------------------------
// Text items

void PdfDocumentFilter::TextOut(long double X, long double Y, const device::ReportFont& Font, device::Color,
                                device::Alignment alignment, std::u16string_view Text) {
  require_active();
  // write_text_item appends to the last of the page text files, so the page lists have to be
  // opened before the first text.
  if (!made_first_page_files_) OpenPageLists();
  const device::ReportDevice& device = owner_->Device();
  int h = device.XPos(X);
  const int v = device.YPos(Y);
  // Only aligned text needs its width, so left-justified text gets by without resolving the font.
  if (alignment != device::Alignment::taLeftJustify) {
    // 254 tenths of a millimetre make an inch, which turns the device's factor into dots per inch.
    const int dpi = static_cast<int>(std::llrint(device.XFactor() * 254.0L));
    const platform::ResolvedFont& font = font_provider().resolved(trim(Font.name), Font.bold, Font.italic);
    const int width = font.face->text_width(Text, Font.size, dpi);
    // The position moves left by the whole width or by half of it: a text 80 pixels wide at 300
    // starts at 220 when right-justified and at 260 when centred.
    h -= alignment == device::Alignment::taRightJustify ? width : width / 2;
  }
  PDFItemRec item;
  item.ItemType = IT_TEXT;
  item.XPos = static_cast<long double>(h) * point_factor_x_;
  // Font.size is already in points, so it is added after the device position has been scaled.
  item.YPos = static_cast<long double>(Font.size) + static_cast<long double>(v) * point_factor_y_;
  item.FontName = Font.name;
  item.FontCharset = Font.charset;
  item.FontSize = Font.size;
  item.RGBFColor = {Font.color.red, Font.color.green, Font.color.blue};
  item.fbold = Font.bold;
  item.fItalic = Font.italic;
  // AddItem takes the item over, so this path needs a copy of the text that the item owns.
  if (bidi_mode_ == bdRightToLeft) {
    item.FText = std::u16string(Text);
    AddItem(std::move(item));
    return;
  }
  // Left to right, AddItem's steps without copying the text into the item.
  item.YPos += adjust_tm_;
  item.XPos += adjust_lm_;
  // The item's FText stays empty on this path, so the text travels as its own argument. item_y
  // gets the item after its adjustments.
  write_text_item(item, Text, item_y(item));
}

std::optional<double> PdfDocumentFilter::shown_text_width(const device::ReportFont& Font,
                                                        std::u16string_view Text) const {
  // A Type 1 substitute shows the reader's own metrics.
  if (font_handling_ == fhSubstitute) return std::nullopt;
  const std::string entry = font_entry(Font.name, Font.bold, Font.italic, Font.charset);
  // The widths of a font are loaded once and kept under its entry. A failure isn't stored, so the
  // next call for the same font tries again.
  auto cached = shown_widths_.find(entry);
  if (cached == shown_widths_.end()) {
    const std::vector<std::string> fields = font_entry_fields(entry);
    const platform::ResolvedFont& font = font_provider().resolved(fields[0], Font.bold, Font.italic);
    std::array<int, 256> widths{};
    try {
      widths = LoadCharWidths(entry, *font.face, code_page_of_charset(charset_of(fields[2])));
    } catch (const PdfError&) {
      return std::nullopt;  // Finish reports it
    }
    cached = shown_widths_.emplace(entry, widths).first;
  }
  // The bytes the string operand shows, as write_text_item writes them.
  std::string bytes;
  const std::optional<int> code_page =
      text_encoding_ == pdf::TextEncoding::FontCodePageEncoding ? encoding_code_page(entry) : std::nullopt;
  if (code_page) {
    bytes = platform::code_page_table(platform::CodePage(*code_page)).from_utf16(Text);
  } else {
    // Escaping and then resolving the escapes looks circular, but it gives the bytes that the page
    // shows: the euro becomes \200 and then the single byte 128, so one width is added for it and
    // not four.
    bytes = unescaped(encode_text(platform::utf8_to_utf16(escape_text(Text)), text_encoding_));
  }
  long long units = 0;
  for (const char b : bytes) units += cached->second[static_cast<unsigned char>(b)];
  // Widths are in 1/1000 em of the font's size in points; a device pixel is
  // 72 / dpi points.
  const long double dpi = owner_ != nullptr ? owner_->Device().XFactor() * 254.0L : 96.0L;
  return static_cast<double>(static_cast<long double>(units) / 1000.0L * static_cast<long double>(Font.size) * dpi /
                             72.0L);
}

// Tells which code page the text bytes of a font are written in, and so has to agree with the
// /Encoding that WriteType1Font or BuildFontEncoding writes for it. An empty result sends
// write_text_item down its US-ASCII path.
std::optional<int> PdfDocumentFilter::encoding_code_page(const std::string& entry) const {
  if (font_handling_ == fhSubstitute) return 1252;  // /WinAnsiEncoding
  const std::vector<std::string> fields = font_entry_fields(entry);
  if (custom_encodings_.KeyExists(fields[3])) return std::nullopt;
  const int code_page = code_page_of_charset(charset_of(fields[2]));
  try {
    // A multi-byte code page such as 932 can't be described by an encoding of 256 single bytes.
    if (!platform::CodePage(code_page).single_byte()) return std::nullopt;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no lookup failure
  } catch (const std::exception&) {
    return 1252;  // BuildFontEncoding writes /WinAnsiEncoding
  }
  return code_page;
}

const platform::CodePageTable* PdfDocumentFilter::text_code_page(std::size_t index) {
  // Looked up with the font's first text: a long invoice has many thousands.
  if (text_code_pages_.size() <= index) text_code_pages_.resize(index + 1);
  // Two levels of absence: an empty optional means not looked up yet, while a stored null pointer
  // means looked up and without a single-byte code page. Without the difference, fonts of the
  // second kind would be looked up again for every text.
  std::optional<const platform::CodePageTable*>& page = text_code_pages_[index];
  if (!page) {
    const std::optional<int> code_page = encoding_code_page(report_fonts_[index]);
    page = code_page ? &platform::code_page_table(platform::CodePage(*code_page)) : nullptr;
  }
  return *page;
}

std::size_t PdfDocumentFilter::text_font_index(const PDFItemRec& item) {
  // Items mostly come in runs of one font: the last one's index is kept.
  TextFont& last = last_text_font_;
  if (last.index && last.name == item.FontName && last.bold == item.fbold && last.italic == item.fItalic &&
      last.charset == item.FontCharset)
    return *last.index;
  // The entry holds the trimmed name and is compared without regard to case, so spellings that
  // differ only in case or outer spaces share one font object.
  const std::string entry = font_entry(item.FontName, item.fbold, item.fItalic, item.FontCharset);
  auto it = std::find_if(report_fonts_.begin(), report_fonts_.end(),
                         [&](const std::string& e) { return platform::ascii_iequals(e, entry); });
  // Taken before push_back, which may invalidate the iterator. For a new font it equals the old
  // size, which is just where the entry lands. The index also numbers the font resource, so
  // entries must keep their places.
  const auto index = static_cast<std::size_t>(it - report_fonts_.begin());
  if (it == report_fonts_.end()) report_fonts_.push_back(entry);
  last = {item.FontName, item.fbold, item.fItalic, item.FontCharset, index};
  return index;
}

void PdfDocumentFilter::write_text_item(const PDFItemRec& item, std::u16string_view text, long double y) {
  // Writes one text item as colour, font, position and string operators. The index comes first
  // because a font seen here for the first time is registered by it, and text_code_page reads
  // report_fonts_ at that index.
  const std::size_t index = text_font_index(item);
  // A font whose bytes the writer cannot name (a custom /Differences, a
  // multi-byte code page) keeps US-ASCII text.
  const platform::CodePageTable* code_page =
      text_encoding_ == pdf::TextEncoding::FontCodePageEncoding ? text_code_page(index) : nullptr;
  // The member buffers are cleared and reused, so that a long run of items doesn't allocate new
  // strings for each line.
  std::string& line = text_line_;
  line.clear();
  append_color(line, item.RGBFColor.Red, item.RGBFColor.Green, item.RGBFColor.Blue);
  line += " rg";
  // Colour is tracked under 0 and the font under 1, each on its own, so a change of colour alone
  // doesn't repeat the Tf operator.
  if (!repeats_text_state(0, line)) AddTextLine(line);
  line.clear();
  line += '/';
  line += resource_name(index);
  line += ' ';
  line += format_shortest(item.FontSize);
  line += " Tf";
  if (!repeats_text_state(1, line)) AddTextLine(line);
  // Tm sets the whole text matrix, so the position doesn't depend on the items before. append_d
  // cuts both coordinates to whole numbers: 72.9 is written as 72.
  line.assign(" 1 0 0 1 ");
  append_d(line, item.XPos);
  line += ' ';
  append_d(line, y);
  line += " Tm (";
  if (compact()) note_font_use(index, text, code_page);
  if (code_page) {
    // From here on the line holds code-page bytes and is no longer UTF-8, so it must not go
    // through utf8_to_utf16 as the path below does.
    text_bytes_.clear();
    code_page->append_from_utf16(text_bytes_, text);
    append_escaped_bytes(line, text_bytes_, *code_page);
    line += ") Tj";
    if (platform::is_ascii(line)) {
      pdf_.pagetextfiles.back().add_text(std::string_view(line));
    } else {
      // Code-page bytes reach the file as they are, with the line break the
      // encoding writes (US-ASCII CR LF).
      line += "\r\n";
      pdf_.pagetextfiles.back().add_raw(line);
    }
    return;
  }
  line += escape_text(text);
  line += ") Tj";
  // The line is UTF-8: plain ASCII goes as it is.
  if (platform::is_ascii(line))
    pdf_.pagetextfiles.back().add_text(std::string_view(line));
  else
    AddTextLine(platform::utf8_to_utf16(line));
}

// ---------------------------------------------------------------------------
// Font objects

bool PdfDocumentFilter::embeds(const std::string& entry) const {
  // Outside automatic embedding the list decides by base font name with its style: "MyFont" in the
  // list doesn't cover "MyFont,Bold".
  if (font_handling_ == fhAutoEmbed) return true;
  const std::string base = font_entry_fields(entry)[3];
  return std::any_of(embed_fonts_.begin(), embed_fonts_.end(),
                     [&](const std::string& f) { return platform::ascii_iequals(f, base); });
}

PdfDocumentFilter::FontObjects PdfDocumentFilter::allocate_font_objects(const std::string& entry) {
  // Numbers only the objects that the chosen mode will write; WriteTrueTypeFont takes a 0 in
  // program or to_unicode as not present. A substitute gets by with the font object alone.
  FontObjects objects;
  objects.font = allocate_object();
  if (font_handling_ == fhSubstitute) return objects;
  objects.descriptor = allocate_object();
  // The compact profile reserves the program object before it is known whether the font can be
  // embedded; WriteTrueTypeFont decides that later through compact_embeds.
  if (compact()) {
    objects.to_unicode = allocate_object();
    objects.program = allocate_object();
    return objects;
  }
  if (embeds(entry)) {
    objects.program = allocate_object();
    objects.program_length = allocate_object();
  }
  return objects;
}

void PdfDocumentFilter::WriteType1Font(int index, const std::string& entry, const FontObjects& objects) {
  // Neither widths nor a descriptor are written, as the reader has its own metrics for the
  // standard fonts. The encoding matches the 1252 that encoding_code_page returns for substitutes.
  begin_object(objects.font);
  WriteLine(std::string("<<"));
  WriteLine(std::string("/Type /Font"));
  WriteLine(std::string("/Subtype /Type1"));
  WriteLine("/Name /" + resource_name(static_cast<std::size_t>(index)));
  WriteLine("/BaseFont /" + SubstituteFontName(entry));
  WriteLine(std::string("/Encoding /WinAnsiEncoding"));
  WriteLine(std::string(">>"));
  WriteLine(std::string("endobj"));
}

std::array<int, 256> PdfDocumentFilter::LoadCharWidths(const std::string& entry, const platform::FontFace& face,
                                                       int code_page) const {
  const std::vector<std::string> fields = font_entry_fields(entry);
  // Custom widths take precedence, and the face isn't asked at all when they exist.
  if (custom_widths_.KeyExists(fields[3])) {
    const std::string text = custom_widths_.Value(fields[3]);
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
      // Runs of spaces count as one separator. Other white space stays in the token and makes
      // parse_integer refuse it.
      const std::size_t start = text.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      const std::size_t end = text.find(' ', start);
      tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      at = end == std::string::npos ? text.size() : end;
    }
    // One width is needed for each byte value; tokens after the 256th are ignored.
    if (tokens.size() < 256)
      throw PdfError("Not enough Custom widths (" + format_int(static_cast<long long>(tokens.size())) +
                     " < 256) for font \"" + entry + "\"  ");
    std::array<int, 256> widths{};
    for (std::size_t c = 0; c < 256; ++c) {
      if (!parse_integer(tokens[c], widths[c])) throw PdfError("'" + tokens[c] + "' is not a valid integer value");
    }
    return widths;
  }
  try {
    // An em of 1000 gives the widths in the unit that /Widths uses.
    return face.char_widths(platform::CodePage(code_page), 1000);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no decoding or lookup failure
  } catch (const std::exception& e) {
    throw PdfError("Font widths for \"" + fields[0] + "\" not obtainable (" + e.what() + ")");
  }
}

std::string PdfDocumentFilter::BuildFontEncoding(const std::string& entry, int code_page) const {
  const std::string base = font_entry_fields(entry)[3];
  if (custom_encodings_.KeyExists(base))
    return " <</Type/Encoding /Differences [ " + custom_encodings_.Value(base) + " ]>>";
  std::array<char16_t, 256> characters{};
  try {
    characters = platform::code_page_byte_characters(platform::CodePage(code_page));
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no decoding or lookup failure
  } catch (const std::exception&) {
    return "/WinAnsiEncoding";
  }
  // /Differences names the start code once, and the names that follow count up from it: the first
  // is for code 2, the last for 255.
  std::string value = " <</Type/Encoding /Differences [ 2 ";
  for (std::size_t c = 2; c < 256; ++c) {
    const std::string_view name = glyph_name(characters[c]);
    value += "/";
    // A code without a glyph name still has to take its place. Leaving it out at code 3 would give
    // the name of 4 to 3 and shift all the later ones.
    value += name.empty() ? std::string_view("space") : name;
  }
  value += "]>>";
  return value;
}

void PdfDocumentFilter::WriteTrueTypeFont(int index, const std::string& entry, const FontObjects& objects) {
  // Writes the font, its descriptor and, when embedded, its program. Face, widths and encoding are
  // obtained before the first begin_object, so a PdfError from them leaves no half-written font
  // object in the output.
  const std::vector<std::string> fields = font_entry_fields(entry);
  const bool bold = fields[1].find('B') != std::string::npos;
  const bool italic = fields[1].find('I') != std::string::npos;
  const int code_page = code_page_of_charset(charset_of(fields[2]));

  std::shared_ptr<const platform::FontFace> face;
  try {
    face = font_provider().resolve(fields[0], bold, italic).face;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no decoding or lookup failure
  } catch (const std::exception&) {
    throw PdfError("GetFontData error");
  }
  // This is a view of bytes held by the face, so the shared pointer has to live until the program
  // has been written.
  const std::span<const std::uint8_t> data = face->file_data();
  if (data.empty()) throw PdfError("GetFontData error");

  TFontrec font;
  font.FileLength = static_cast<std::uint32_t>(data.size());
  const TableOffsets tables = find_tables(data);
  // Glyph space is 1/1000 em: the provider scales its design-unit figures.
  font.Ascent = static_cast<std::int16_t>(std::clamp(face->ascent(1000), -32768, 32767));
  font.Descent = static_cast<std::int16_t>(std::clamp(face->descent(1000), -32768, 32767));
  font.ItalicA = static_cast<long double>(face->italic_angle_tenths()) / 10.0L;
  font.FirstChar = 0;
  font.LastChar = 255;
  font.Metrics = LoadCharWidths(entry, *face, code_page);

  // Descriptor bits of the PDF format: 2 serif, 4 symbolic, 8 script, 32 nonsymbolic; so 34 is 32
  // + 2 and 40 is 32 + 8. A font without a usable OS/2 table stays at 32.
  font.Flags = 32;
  if (tables.os2 && tables.os2_length > 30) {
    // The high byte of sFamilyClass, the family class of the font; the length test above keeps the
    // read inside the table.
    switch (data[*tables.os2 + 30]) {
      case 0: font.Flags = 4; break;
      case 8: font.Flags = 32; break;
      case 10: font.Flags = 40; break;
      case 12: font.Flags = 4; break;
      default: font.Flags = 34; break;
    }
  }
  font.BBox = {0, 0, 0, 0};
  // The four box values are 16-bit numbers at bytes 36 to 43, hence the minimum of 44.
  if (tables.head && tables.head_length >= 44) {
    const std::size_t head = *tables.head;
    int units = be16(data, head + 18);
    // Keeps the division below from dividing by zero.
    if (units == 0) units = 1000;
    for (std::size_t k = 0; k < 4; ++k) {
      // The cast to a signed type restores negative coordinates. A value of -400 in a font of 2048
      // units per em gives -195.3, rounded to -195.
      const auto design = static_cast<std::int16_t>(be16(data, head + 36 + 2 * k));
      font.BBox[k] = static_cast<int>(std::lround(design * 1000.0 / units));
    }
  }
  const std::string encoding = BuildFontEncoding(entry, code_page);
  const auto slot = static_cast<std::size_t>(index);
  // In the compact profile a program object is always numbered, so compact_embeds has the say.
  // Otherwise a nonzero number already means that embeds agreed.
  const bool embedded = objects.program != 0 && (!compact() || compact_embeds(slot, *face));
  // The compact profile names its subset (a tag before the name).
  const std::string subset_name = embedded && compact() ? subset_base_font(slot, fields[3]) : std::string();
  const std::string name = resource_name(static_cast<std::size_t>(index));
  auto reference = [](int object) { return format_int(object) + " 0 R"; };

  begin_object(objects.font);
  WriteLine(std::string("<<"));
  WriteLine(std::string("/Type /Font"));
  // A subset with CFF outlines is a Type 1 font (its program OpenType).
  WriteLine(std::string(embedded && compact() && font_file_key(slot) == "/FontFile3"
                            ? "/Subtype /Type1"
                            : "/Subtype /TrueType"));
  WriteLine("/Name /" + name);
  WriteLine("/BaseFont /" + (subset_name.empty() ? fields[3] : subset_name));
  WriteLine("/FirstChar " + format_int(font.FirstChar));
  WriteLine("/LastChar " + format_int(font.LastChar));
  WriteLine(std::string("/Widths [ "));
  std::string widths;
  widths.reserve(256 * 5);
  // The number of widths must match /FirstChar and /LastChar: 0 to 255 makes 256.
  for (const int w : font.Metrics) widths += format_int(w) + " ";
  WriteLine(widths + " ]");
  WriteLine("/Encoding " + encoding);
  WriteLine("/FontDescriptor " + reference(objects.descriptor));
  if (objects.to_unicode != 0) WriteLine("/ToUnicode " + reference(objects.to_unicode));
  WriteLine(std::string(">>"));
  WriteLine(std::string("endobj"));

  begin_object(objects.descriptor);
  WriteLine(std::string("<<"));
  WriteLine(std::string("/Type /FontDescriptor"));
  WriteLine("/Ascent " + format_int(font.Ascent));
  WriteLine("/Descent " + format_int(font.Descent));
  WriteLine("/Flags " + format_int(font.Flags));
  WriteLine("/FontBBox [ " + format_int(font.BBox[0]) + " " + format_int(font.BBox[1]) + " " +
            format_int(font.BBox[2]) + " " + format_int(font.BBox[3]) + " ]");
  WriteLine("/FontName /" + (subset_name.empty() ? name : subset_name));
  WriteLine("/ItalicAngle " + format_degrees(face->italic_angle_tenths()));
  if (embedded)
    WriteLine((compact() ? font_file_key(slot) : std::string("/FontFile2")) + " " + reference(objects.program));
  WriteLine(std::string(">>"));
  WriteLine(std::string("endobj"));

  // Called even when the font isn't embedded, since allocate_font_objects has numbered the objects
  // for the map and the program in either case.
  if (compact()) {
    write_subset_program(slot, *face, objects);
    return;
  }
  if (!embedded) return;
  // The program goes out as bytes, its line break too; the stream is not
  // filtered, so its length is also the program's (/Length1).
  begin_object(objects.program);
  WriteLine(std::string("<<"));
  WriteLine("/Length " + reference(objects.program_length) + " /Length1 " + reference(objects.program_length) + " ");
  WriteLine(std::string(">>"));
  begin_stream();
  write_raw(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  write_raw("\r\n");
  // The 2 goes with the two bytes of the line break written just before; change them together. The
  // resulting length goes into the object that the dictionary above already refers to.
  const long long length = end_stream(2);
  WriteLine(std::string("endobj"));

  begin_object(objects.program_length);
  WriteLine("   " + format_int(length));
  WriteLine(std::string("endobj"));
}

}  // namespace nimbra::pdf
