#include "platform/font_provider.h"

#include "platform/extended_rounding.h"

#include <fontconfig/fontconfig.h>

#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/ascii.h"
#include "platform/code_page_table.h"
#include "platform/font_configuration.h"
#include "platform/notice.h"
#include "platform/settings.h"

namespace nimbra::platform {

namespace font_detail {

// FreeType creates and destroys faces through the library object, which is not
// thread-safe: both happen under this mutex.
struct Library {
  Library() {
    if (FT_Init_FreeType(&handle) != 0) throw FontError("FreeType could not be initialised");
  }
  ~Library() { FT_Done_FreeType(handle); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  FT_Library handle = nullptr;
  std::mutex mutex;
};

void FaceCloser::operator()(FT_Face face) const noexcept { FT_Done_Face(face); }

}  // namespace font_detail

namespace {

std::string freetype_message(FT_Error error) {
  const char* text = FT_Error_String(error);
  if (text != nullptr) return text;
  return "FreeType error " + std::to_string(error);
}

int scale(long value, int em, int units_per_em) noexcept {
  return static_cast<int>(std::lround(static_cast<double>(value) * em / units_per_em));
}

struct PatternDestroyer {
  void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};
struct FontSetDestroyer {
  void operator()(FcFontSet* s) const noexcept { FcFontSetDestroy(s); }
};
struct ObjectSetDestroyer {
  void operator()(FcObjectSet* s) const noexcept { FcObjectSetDestroy(s); }
};
struct ConfigDestroyer {
  void operator()(FcConfig* c) const noexcept { FcConfigDestroy(c); }
};

bool has_sfnt_extension(std::string_view path) {
  const std::string lower = ascii_lower(path);
  for (const char* ext : {".ttf", ".otf", ".ttc", ".otc"}) {
    const std::string_view e(ext);
    if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FontFace::FontFace(std::shared_ptr<font_detail::Library> library, std::string family, std::string path,
                   int face_index, std::vector<std::uint8_t> data)
    : library_(std::move(library)), family_(std::move(family)), path_(std::move(path)), data_(std::move(data)) {
  FT_Face face = nullptr;
  FT_Error error = 0;
  {
    std::lock_guard lock(library_->mutex);
    error = FT_New_Memory_Face(library_->handle, data_.data(), static_cast<FT_Long>(data_.size()), face_index, &face);
  }
  if (error != 0) throw FontError(path_ + ": " + freetype_message(error));
  face_.reset(face);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  if (!FT_IS_SFNT(face) || os2 == nullptr || head == nullptr || face->units_per_EM == 0) {
    std::lock_guard lock(library_->mutex);
    face_.reset();
    throw FontError(path_ + ": not an sfnt font with head and OS/2 tables");
  }
  units_per_em_ = face->units_per_EM;
  typo_ascent_ = os2->sTypoAscender;
  typo_descent_ = os2->sTypoDescender;
  if (typo_ascent_ == 0 && typo_descent_ == 0) {
    typo_ascent_ = face->ascender;
    typo_descent_ = face->descender;
  }
  win_ascent_ = os2->usWinAscent;
  win_descent_ = os2->usWinDescent;
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
    italic_angle_tenths_ = static_cast<int>(std::lround(static_cast<double>(post->italicAngle) * 10.0 / 65536.0));
  }
}

FontFace::~FontFace() {
  std::lock_guard lock(library_->mutex);
  face_.reset();
}

int FontFace::ascent(int em) const noexcept { return scale(typo_ascent_, em, units_per_em_); }
int FontFace::descent(int em) const noexcept { return scale(typo_descent_, em, units_per_em_); }

std::array<int, 256> FontFace::char_widths(const CodePage& code_page, int em) const {
  const std::array<char16_t, 256> characters = code_page_byte_characters(code_page);
  std::array<int, 256> widths{};
  std::lock_guard lock(mutex_);
  for (std::size_t b = 0; b < 256; ++b) {
    const FT_UInt glyph = characters[b] == kNoCharacter ? 0 : FT_Get_Char_Index(face_.get(), characters[b]);
    FT_Fixed advance = 0;
    const FT_Error error = FT_Get_Advance(face_.get(), glyph, FT_LOAD_NO_SCALE, &advance);
    if (error != 0) throw FontError(freetype_message(error));
    widths[b] = scale(advance, em, units_per_em_);
  }
  return widths;
}

int FontFace::pixel_size(double point_size, int dpi) noexcept {
  // MulDiv(point size, dpi, 72): halves round away from zero. The quotient of
  // a whole or half point size is never near enough a half to be misrounded.
  return static_cast<int>(round_half_away(point_size * dpi / 72.0));
}

int FontFace::text_width(std::u16string_view text, double point_size, int dpi) const {
  const int pixels = std::abs(pixel_size(point_size, dpi));
  if (pixels == 0 || text.empty()) return 0;
  if (AdvanceTable* table = advance_table(pixels)) {
    long long width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c >= kTableCharacters) return locked_text_width(text, pixels);
      int advance = table->advance[c].load(std::memory_order_relaxed);
      if (advance == kUnmeasured) advance = measure_advances(*table, text.substr(i));
      width += advance;
    }
    return static_cast<int>(width);
  }
  return locked_text_width(text, pixels);
}

FontFace::AdvanceTable::AdvanceTable(int pixel_size) noexcept : pixels(pixel_size) {
  for (auto& a : advance) a.store(kUnmeasured, std::memory_order_relaxed);
}

FontFace::AdvanceTable* FontFace::advance_table(int pixels) const {
  return published_table(advance_tables_, advance_table_storage_, &AdvanceTable::pixels, pixels);
}

FontFace::RenderedGlyph FontFace::render_glyph(FT_Face face, char16_t character) {
  RenderedGlyph glyph;
  if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  const FT_GlyphSlot slot = face->glyph;
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(slot->bitmap.width);
  glyph.rows = static_cast<int>(slot->bitmap.rows);
  glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
  for (int y = 0; y < glyph.rows; ++y)
    std::memcpy(glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width),
                slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch,
                static_cast<std::size_t>(glyph.width));
  return glyph;
}

FontFace::GlyphTable* FontFace::glyph_table(FT_F26Dot6 em_26_6, bool bitmaps) const {
  return published_table(bitmaps ? glyph_tables_ : advance_glyph_tables_, glyph_table_storage_, &GlyphTable::em,
                         em_26_6);
}

const FontFace::RenderedGlyph* FontFace::find_glyph(const GlyphTable& table, char16_t character) noexcept {
  const GlyphPage* page = table.pages[character >> 8].load(std::memory_order_acquire);
  return page == nullptr ? nullptr : page->glyph[character & 0xFF].load(std::memory_order_acquire);
}

// Renders (or only measures, without bitmaps), under the lock, each
// character the table does not have yet (one size change for all of them)
// and publishes it.
void FontFace::render_glyphs(GlyphTable& table, std::u16string_view characters, bool bitmaps) const {
  std::lock_guard lock(mutex_);
  FT_Face face = face_.get();
  const bool sized = set_pixel_size_26_6(face, table.em) == 0;
  for (const char16_t c : characters) {
    if (find_glyph(table, c) != nullptr) continue;
    std::atomic<GlyphPage*>& page_slot = table.pages[c >> 8];
    GlyphPage* page = page_slot.load(std::memory_order_relaxed);
    if (page == nullptr) {
      glyph_page_storage_.push_back(std::make_unique<GlyphPage>());
      page = glyph_page_storage_.back().get();
      page_slot.store(page, std::memory_order_release);
    }
    RenderedGlyph glyph;
    if (sized && bitmaps) {
      glyph = render_glyph(face, c);
    } else if (sized && FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
      glyph.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);  // hinted: whole pixels
    }
    glyph_storage_.push_back(std::make_unique<RenderedGlyph>(std::move(glyph)));
    page->glyph[c & 0xFF].store(glyph_storage_.back().get(), std::memory_order_release);
  }
}

bool FontFace::cached_glyphs(std::u16string_view characters, FT_F26Dot6 em_26_6, std::span<const RenderedGlyph*> out,
                             bool bitmaps) const {
  GlyphTable* table = glyph_table(em_26_6, bitmaps);
  if (table == nullptr) return false;
  bool complete = true;
  for (std::size_t i = 0; i < characters.size(); ++i)
    complete = (out[i] = find_glyph(*table, characters[i])) != nullptr && complete;
  if (complete) return true;
  render_glyphs(*table, characters, bitmaps);
  for (std::size_t i = 0; i < characters.size(); ++i) out[i] = find_glyph(*table, characters[i]);
  return true;
}

// Measures, under the lock, every character of the text that the table does
// not have yet (one size change for all of them), and returns the advance of
// the first.
int FontFace::measure_advances(AdvanceTable& table, std::u16string_view text) const {
  std::lock_guard lock(mutex_);
  FT_Face face = face_.get();
  bool size_set = false;
  for (const char16_t c : text) {
    if (c >= kTableCharacters || table.advance[c].load(std::memory_order_relaxed) != kUnmeasured) continue;
    if (!size_set) {
      const FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(table.pixels));
      if (error != 0) throw FontError(freetype_message(error));
      size_set = true;
    }
    const FT_Error error = FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT);
    if (error != 0) throw FontError(freetype_message(error));
    // Hinted loads give whole-pixel advances in 26.6.
    table.advance[c].store(static_cast<int>((face->glyph->advance.x + 32) >> 6), std::memory_order_relaxed);
  }
  return table.advance[text[0]].load(std::memory_order_relaxed);
}

int FontFace::locked_text_width(std::u16string_view text, int pixels) const {
  std::lock_guard lock(mutex_);
  FT_Face face = face_.get();
  bool size_set = false;
  long long width = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
      c = ((c - 0xD800) << 10) + (text[i++] - 0xDC00u) + 0x10000;
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    const std::uint64_t key = (static_cast<std::uint64_t>(pixels) << 32) | glyph;
    auto cached = pixel_advances_.find(key);
    if (cached == pixel_advances_.end()) {
      if (!size_set) {
        const FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        if (error != 0) throw FontError(freetype_message(error));
        size_set = true;
      }
      const FT_Error error = FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT);
      if (error != 0) throw FontError(freetype_message(error));
      // Hinted loads give whole-pixel advances in 26.6.
      cached = pixel_advances_.emplace(key, static_cast<int>((face->glyph->advance.x + 32) >> 6)).first;
    }
    width += cached->second;
  }
  return static_cast<int>(width);
}

int FontFace::line_height(double point_size, int dpi) const noexcept {
  const int pixels = std::abs(pixel_size(point_size, dpi));
  return scale(win_ascent_, pixels, units_per_em_) + scale(win_descent_, pixels, units_per_em_);
}

FT_F26Dot6 FontFace::pixel_size_26_6(double point_size, int dpi) noexcept {
  return static_cast<FT_F26Dot6>(round_half_away(point_size * dpi * 64.0 / 72.0));
}

int FontFace::line_height_26_6(FT_F26Dot6 em_26_6) const noexcept {
  const double pixels = std::abs(static_cast<double>(em_26_6)) / 64.0;
  const auto scaled = [&](int value) {
    return static_cast<int>(std::lround(static_cast<double>(value) * pixels / units_per_em_));
  };
  return scaled(win_ascent_) + scaled(win_descent_);
}

FT_Error FontFace::set_pixel_size_26_6(FT_Face face, FT_F26Dot6 em_26_6) noexcept {
  if (em_26_6 % 64 == 0) return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em_26_6 / 64));
  return FT_Set_Char_Size(face, 0, em_26_6, 72, 72);  // at 72 dpi a point is a pixel
}

std::array<char16_t, 256> code_page_byte_characters(const CodePage& code_page) {
  try {
    if (const auto* characters = code_page_table(code_page).byte_characters()) return *characters;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no decoding or lookup failure
  } catch (const std::exception&) {
  }
  // A multi-byte code page: decode each byte on its own; lead bytes have no
  // character of their own.
  std::array<char16_t, 256> out{};
  out.fill(kNoCharacter);
  for (std::size_t b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    try {
      const std::u16string c = code_page.to_utf16(std::string_view(&byte, 1));
      if (c.size() == 1 && c[0] != 0xFFFD) out[b] = c[0];
    } catch (const std::bad_alloc&) {
      throw;  // out of memory is no decoding or lookup failure
    } catch (const std::exception&) {
    }
  }
  return out;
}

struct FontProvider::Config {
  std::unique_ptr<FcConfig, ConfigDestroyer> first;
  std::function<FcConfig*()> load_fallback;
  bool fallback_loaded = false;                        // guarded by the provider's mutex
  std::unique_ptr<FcConfig, ConfigDestroyer> fallback;  // likewise
};

FontProvider::Configurations FontProvider::system_configurations() {
  return {load_font_configuration, load_fallback_font_configuration};
}

FontProvider::FontProvider(std::optional<std::string> fallback_family, Configurations configurations)
    : config_(std::make_unique<Config>()), library_(std::make_shared<font_detail::Library>()) {
  if (configurations.first) config_->first.reset(configurations.first());
  if (!config_->first) throw FontError("fontconfig could not be initialised");
  config_->load_fallback = std::move(configurations.fallback);
  if (fallback_family && !fallback_family->empty()) fallbacks_.push_back(*fallback_family);
  for (const char* family : {"Selawik", "Nimbus Sans"}) {
    if (std::none_of(fallbacks_.begin(), fallbacks_.end(), [&](const std::string& f) {
          return ascii_iequals(f, family);
        }))
      fallbacks_.emplace_back(family);
  }
}

FontProvider::~FontProvider() = default;

std::shared_ptr<FontProvider> FontProvider::shared() {
  static const std::shared_ptr<FontProvider> provider =
      std::make_shared<FontProvider>(font_fallback_setting());
  return provider;
}

std::shared_ptr<FontProvider> FontProvider::with_fallbacks(std::vector<std::string> families) {
  auto provider = std::make_shared<FontProvider>();
  provider->fallbacks_ = std::move(families);
  provider->last_resort_ = false;
  return provider;
}

ResolvedFont FontProvider::resolve(std::string_view family, bool bold, bool italic) const {
  return resolved(family, bold, italic);
}

const ResolvedFont& FontProvider::resolved(std::string_view family, bool bold, bool italic) const {
  for (const auto& slot : published_) {
    const Published* entry = slot.load(std::memory_order_acquire);
    if (entry == nullptr) break;
    if (entry->bold == bold && entry->italic == italic && ascii_iequals(entry->family, family)) return *entry->font;
  }
  const std::string wanted(family);
  const std::string key = ascii_lower(wanted) + (bold ? "\tB" : "\t") + (italic ? "\tI" : "\t");
  std::unique_lock lock(mutex_);
  std::string notice;  // sent once the lock is released: the handler may call the library
  auto it = resolved_.find(key);
  if (it == resolved_.end()) {
    ResolvedFont result = resolve_in(config_->first.get(), wanted, bold, italic);
    if (!result.face && config_->load_fallback) {
      // Families the first configuration does not have may still be found by
      // the system's whole configuration (folders its rules add, say).
      if (!config_->fallback_loaded) {
        config_->fallback.reset(config_->load_fallback());
        config_->fallback_loaded = true;
      }
      if (config_->fallback) result = resolve_in(config_->fallback.get(), wanted, bold, italic);
    }
    if (!result.face && last_resort_) {
      result.face = last_resort_in(config_->first.get(), bold, italic);
      if (!result.face && config_->fallback) result.face = last_resort_in(config_->fallback.get(), bold, italic);
      result.last_resort = result.face != nullptr;
      if (result.last_resort && !last_resort_reported_) {
        last_resort_reported_ = true;
        notice = last_resort_notice(wanted, result.face->family());
      }
    }
    if (!result.face) {
      std::string tried;
      for (const std::string& f : fallbacks_) tried += (tried.empty() ? "" : ", ") + f;
      throw FontError("No font installed for \"" + wanted + "\" (fallbacks tried: " + tried + ")");
    }
    it = resolved_.emplace(key, std::move(result)).first;
  }
  for (auto& slot : published_) {
    const Published* entry = slot.load(std::memory_order_acquire);
    if (entry != nullptr) {
      if (entry->bold == bold && entry->italic == italic && ascii_iequals(entry->family, family)) break;
      continue;
    }
    published_storage_.push_back(std::make_unique<const Published>(Published{wanted, bold, italic, &it->second}));
    slot.store(published_storage_.back().get(), std::memory_order_release);
    break;
  }
  const ResolvedFont& font = it->second;
  lock.unlock();
  if (!notice.empty()) send_notice(notice.c_str());
  return font;
}

// The family asked for, else the first fallback installed; no face when
// none is.
ResolvedFont FontProvider::resolve_in(FcConfig* config, const std::string& family, bool bold, bool italic) const {
  ResolvedFont result;
  result.requested_family = family;
  result.face = family.empty() ? nullptr : find_family(config, family, bold, italic);
  if (!result.face) {
    result.fallback = true;
    for (const std::string& fallback : fallbacks_) {
      result.face = find_family(config, fallback, bold, italic);
      if (result.face) break;
    }
  }
  return result;
}

std::string last_resort_notice(const std::string& requested, const std::string& used) {
  return "Font \"" + requested + "\" not installed: text set in \"" + used + "\"";
}

// The named last-resort families, then every installed sfnt family, those
// named "Sans" first, then those not named "Serif" or "Mono", each group in
// alphabetical order.
std::shared_ptr<const FontFace> FontProvider::last_resort_in(FcConfig* config, bool bold, bool italic) const {
  for (const char* family : kLastResortFamilies)
    if (auto face = find_family(config, family, bold, italic)) return face;
  std::unique_ptr<FcPattern, PatternDestroyer> any(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDestroyer> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!any || !objects) return nullptr;
  std::unique_ptr<FcFontSet, FontSetDestroyer> set(FcFontList(config, any.get(), objects.get()));
  if (!set) return nullptr;
  std::vector<std::pair<int, std::string>> families;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
    std::string family(reinterpret_cast<const char*>(name));
    const std::string lower = ascii_lower(family);
    const bool mono = lower.find("mono") != std::string::npos;
    const bool serif = lower.find("serif") != std::string::npos && lower.find("sans") == std::string::npos;
    const int rank = mono || serif ? 2 : lower.find("sans") != std::string::npos ? 0 : 1;
    families.emplace_back(rank, std::move(family));
  }
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  for (const auto& [rank, family] : families)
    if (auto face = find_family(config, family, bold, italic)) return face;
  return nullptr;
}

std::shared_ptr<const FontFace> FontProvider::find_family(FcConfig* config, const std::string& family, bool bold,
                                                          bool italic) const {
  std::unique_ptr<FcPattern, PatternDestroyer> pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  const auto* family_utf8 = reinterpret_cast<const FcChar8*>(family.c_str());
  FcPatternAddString(pattern.get(), FC_FAMILY, family_utf8);
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcFontSet, FontSetDestroyer> set(
      FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
  if (!set) return nullptr;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    // fontconfig's rules map unknown families to some other font: only the
    // family asked for counts.
    bool same_family = false;
    FcChar8* name = nullptr;
    for (int k = 0; !same_family && FcPatternGetString(font, FC_FAMILY, k, &name) == FcResultMatch; ++k)
      same_family = FcStrCmpIgnoreCase(name, family_utf8) == 0;
    if (!same_family) continue;
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    const std::string path(reinterpret_cast<const char*>(file));
    FcChar8* format = nullptr;
    const bool sfnt_format =
        FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
        (FcStrCmp(format, reinterpret_cast<const FcChar8*>("TrueType")) == 0 ||
         FcStrCmp(format, reinterpret_cast<const FcChar8*>("CFF")) == 0);
    if (!sfnt_format && !has_sfnt_extension(path)) continue;
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternGetString(font, FC_FAMILY, 0, &name);
    if (auto face = load_file(reinterpret_cast<const char*>(name), path, index)) return face;
  }
  return nullptr;
}

std::shared_ptr<const FontFace> FontProvider::load_file(const std::string& family, const std::string& path,
                                                        int index) const {
  const std::string key = path + "#" + std::to_string(index);
  if (auto it = files_.find(key); it != files_.end()) return it->second;
  std::vector<std::uint8_t> data = read_whole_file(path);
  if (data.empty()) return nullptr;
  try {
    auto face = std::make_shared<const FontFace>(library_, family, path, index, std::move(data));
    files_.emplace(key, face);
    return face;
  } catch (const FontError&) {
    return nullptr;
  }
}

}  // namespace nimbra::platform
