// The compact profile's fonts: each font the text uses goes in as a subset of
// its program holding the glyphs of the codes shown, with a /ToUnicode map
// from those codes to their characters. The font dictionary, its widths and
// its encoding stay as the classic writer makes them.
#include <algorithm>

#include "pdf/flate_stream.h"
#include "pdf/font_entry_fields.h"
#include "pdf/font_subset.h"
#include "pdf/pdf_document_filter.h"
#include "pdf/pdf_format.h"
#include "platform/code_page.h"

namespace nimbra::pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_hex(std::string& out, unsigned value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

void PdfDocumentFilter::note_font_use(std::size_t index, std::u16string_view text,
                                      const platform::CodePageTable* code_page) {
  if (font_uses_.size() <= index) font_uses_.resize(index + 1);
  note_form_font(index);
  std::array<bool, 256>& codes = font_uses_[index].codes;
  if (code_page != nullptr) {
    for (const char b : code_page->from_utf16(text)) codes[static_cast<unsigned char>(b)] = true;
    return;
  }
  // US-ASCII text: what the text encoding leaves of it.
  for (const char16_t c : text) {
    if (c < 0x80)
      codes[c] = true;
    else if (c == u'\u20AC')
      codes[0x80] = true;
    else
      codes['?'] = true;
  }
}

namespace {

// The characters a font's codes stand for under its encoding's code page.
std::array<char16_t, 256> code_characters(std::optional<int> code_page) {
  try {
    return platform::code_page_byte_characters(platform::CodePage(code_page.value_or(1252)));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return platform::code_page_byte_characters(platform::CodePage(1252));
  }
}

}  // namespace

bool PdfDocumentFilter::compact_embeds(std::size_t index, const platform::FontFace& face) {
  if (font_uses_.size() <= index) font_uses_.resize(index + 1);
  FontUse& use = font_uses_[index];
  if (use.embeddable) return *use.embeddable;
  const std::span<const std::uint8_t> data = face.file_data();
  const std::string base = font_entry_fields(report_fonts_[index])[3];
  if (!embedding_permitted(data)) {
    use.embeddable = false;
    if (std::find(unembeddable_fonts_.begin(), unembeddable_fonts_.end(), base) == unembeddable_fonts_.end())
      unembeddable_fonts_.push_back(base);
    return false;
  }
  const std::array<char16_t, 256> characters = code_characters(encoding_code_page(report_fonts_[index]));
  std::vector<char32_t> wanted{U' '};
  for (std::size_t code = 0; code < 256; ++code)
    if (use.codes[code] && characters[code] != 0) wanted.push_back(characters[code]);
  std::optional<FontSubset> subset = subset_font(data, wanted);
  if (!subset) {
    use.embeddable = false;
    return false;
  }
  use.cff = subset->outlines == FontOutlines::Cff;
  use.subset_length = subset->program.size();
  use.subset = flate_compress(subset->program);
  use.embeddable = true;
  return true;
}

std::string PdfDocumentFilter::font_file_key(std::size_t index) const {
  return index < font_uses_.size() && font_uses_[index].cff ? "/FontFile3" : "/FontFile2";
}

std::string PdfDocumentFilter::compact_version() {
  for (std::size_t i = 0; i < report_fonts_.size(); ++i) {
    const std::vector<std::string> fields = font_entry_fields(report_fonts_[i]);
    std::shared_ptr<const platform::FontFace> face;
    try {
      face = font_provider()
                 .resolve(fields[0], fields[1].find('B') != std::string::npos, fields[1].find('I') != std::string::npos)
                 .face;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      continue;  // the font's own writing reports it
    }
    // An OpenType program with CFF outlines is an embedded font of 1.6.
    if (compact_embeds(i, *face) && font_uses_[i].cff) return "1.6";
  }
  return "1.2";
}

std::string PdfDocumentFilter::subset_base_font(std::size_t index, const std::string& base) const {
  // Six capitals from the glyph set and the name: the same subset gets the
  // same tag, different subsets of one font almost surely not.
  std::uint32_t hash = 2166136261u;
  auto mix = [&](unsigned char b) { hash = (hash ^ b) * 16777619u; };
  for (const char c : base) mix(static_cast<unsigned char>(c));
  if (index < font_uses_.size())
    for (std::size_t code = 0; code < 256; ++code) mix(font_uses_[index].codes[code] ? 1 : 0);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + hash % 26));
    hash /= 26;
  }
  return tag + "+" + base;
}

void PdfDocumentFilter::write_subset_program(std::size_t index, const platform::FontFace&, const FontObjects& objects) {
  const FontUse* use = index < font_uses_.size() ? &font_uses_[index] : nullptr;
  const std::array<char16_t, 256> characters = code_characters(encoding_code_page(report_fonts_[index]));

  std::vector<std::string> pairs;
  for (unsigned code = 0; code < 256; ++code) {
    if (use == nullptr || !use->codes[code] || characters[code] == 0) continue;
    std::string pair = "<";
    append_hex(pair, code, 2);
    pair += "> <";
    append_hex(pair, characters[code], 4);
    pair += ">";
    pairs.push_back(std::move(pair));
  }
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  for (std::size_t start = 0; start < pairs.size(); start += 100) {
    const std::size_t end = std::min(pairs.size(), start + 100);
    cmap += format_int(static_cast<long long>(end - start)) + " beginbfchar\n";
    for (std::size_t i = start; i < end; ++i) cmap += pairs[i] + "\n";
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  begin_object(objects.to_unicode);
  write_flate_stream("", flate_compress(cmap));
  WriteLine(std::string("endobj"));

  begin_object(objects.program);
  if (use == nullptr || !use->embeddable.value_or(false)) {
    WriteLine(std::string("null"));  // referenced, not embedded: its licence forbids it
  } else if (use->cff) {
    write_flate_stream("/Subtype /OpenType", use->subset);
  } else {
    write_flate_stream("/Length1 " + format_int(static_cast<long long>(use->subset_length)), use->subset);
  }
  WriteLine(std::string("endobj"));
}

}  // namespace nimbra::pdf
