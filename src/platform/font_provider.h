// Fonts for measuring, rasterising and describing text: fontconfig resolves a
// report font (family and style) to an sfnt file (TrueType or OpenType),
// FreeType reads it. A family that is not installed under its own name is
// served by a fallback family, so measurements never depend on which system-ui
// font a machine's fontconfig rules would pick silently.
//
// Fallback order: the provider's configured family (by default the value of
// NIMBRA_FONT_FALLBACK), then "Selawik", then "Nimbus Sans". When none of
// those is installed anywhere, a last resort: "Arial", "Liberation Sans",
// "DejaVu Sans", then any installed sfnt font, sans-serif families first, so
// that text is laid out while any font at all is installed. The family a last
// resort gives is reported once per provider through the notice handler.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/code_page.h"

namespace nimbra::platform {

// No installed sfnt font serves a request, or a font file is unusable.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace font_detail {
struct Library;
struct FaceCloser {
  void operator()(FT_Face face) const noexcept;
};
}  // namespace font_detail

// One font file loaded by FreeType. Immutable apart from the FreeType face,
// whose use is serialised by a per-face mutex; safe to share between threads.
class FontFace {
 public:
  FontFace(std::shared_ptr<font_detail::Library> library, std::string family, std::string path, int face_index,
           std::vector<std::uint8_t> data);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& family() const noexcept { return family_; }  // as the file names it
  const std::string& file_path() const noexcept { return path_; }
  // The whole font file, as a "get font data" call would give it.
  std::span<const std::uint8_t> file_data() const noexcept { return data_; }
  int units_per_em() const noexcept { return units_per_em_; }

  // Typographic ascent and descent (descent negative, below the baseline),
  // scaled to an em of `em` units; from OS/2, else hhea.
  int ascent(int em) const noexcept;
  int descent(int em) const noexcept;
  // Italic angle in tenths of a degree, counter-clockwise from vertical
  // (negative for fonts that lean right), from the post table.
  int italic_angle_tenths() const noexcept { return italic_angle_tenths_; }
  // OS/2 usWinAscent and usWinDescent in design units (0 without OS/2).
  int win_ascent() const noexcept { return win_ascent_; }
  int win_descent() const noexcept { return win_descent_; }

  // Advance widths of the byte codes 0-255 of a code page (byte -> Unicode ->
  // glyph; a byte without a character takes the missing glyph), scaled to an
  // em of `em` units. Throws FontError when FreeType cannot give an advance.
  std::array<int, 256> char_widths(const CodePage& code_page, int em) const;

  // The pixel em of a point size (whole or fractional) at a resolution,
  // rounded as screen fonts are.
  static int pixel_size(double point_size, int dpi = 96) noexcept;
  // Width in device pixels of text: hinted integer advances at the pixel
  // size, summed (no kerning).
  int text_width(std::u16string_view text, double point_size, int dpi = 96) const;
  // usWinAscent + usWinDescent at the pixel size.
  int line_height(double point_size, int dpi = 96) const noexcept;

  // Fractional sizes (half points, say): the pixel em unrounded, in 1/64
  // pixels (FreeType's 26.6): 8 pt at 96 dpi is 683 (10.67 px), where
  // pixel_size gives 11. At pixel_size(p) * 64 the two calls below give what
  // line_height(p) and FT_Set_Pixel_Sizes give.
  static FT_F26Dot6 pixel_size_26_6(double point_size, int dpi = 96) noexcept;
  // usWinAscent + usWinDescent at an em of `em_26_6` / 64 pixels, each rounded
  // to whole pixels as line_height rounds them.
  int line_height_26_6(FT_F26Dot6 em_26_6) const noexcept;
  // Sets a face locked by with_face to an em of `em_26_6` / 64 pixels: whole
  // pixels through FT_Set_Pixel_Sizes, as the integer sizes always were set.
  static FT_Error set_pixel_size_26_6(FT_Face face, FT_F26Dot6 em_26_6) noexcept;

  // A character rendered anti-aliased (FreeType's normal target) at an em:
  // the hinted advance in whole pixels, the bitmap's offset from the pen
  // (left, top above the baseline) and its 8-bit coverage, rows top to
  // bottom. All zero when FreeType cannot load the character.
  struct RenderedGlyph {
    int advance = 0, left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;
  };
  // Renders a character under the face's lock (held by the caller through
  // with_face, the size already set), uncached.
  static RenderedGlyph render_glyph(FT_Face face, char16_t character);
  // The glyphs of `characters` at an em of `em_26_6` / 64 pixels, into `out`
  // (same length): each rendered once per face, size and character under the
  // lock on first need, then found without it; a glyph never changes or moves
  // once made and lives as long as the face. False, with `out` untouched,
  // past kGlyphSizes sizes: the caller renders those itself. Without
  // `bitmaps` the glyphs carry their advances only, loaded without rendering
  // and cached apart: a layout that tries sizes until its text fits draws at
  // one of them only.
  bool cached_glyphs(std::u16string_view characters, FT_F26Dot6 em_26_6, std::span<const RenderedGlyph*> out,
                     bool bitmaps = true) const;
  static constexpr std::size_t kGlyphSizes = 32;

  // Runs fn(FT_Face) with the face locked; fn must not keep the face. Set the
  // size it needs itself: other users change it.
  template <class Fn>
  decltype(auto) with_face(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    return fn(face_.get());
  }

 private:
  std::shared_ptr<font_detail::Library> library_;
  std::string family_;
  std::string path_;
  std::vector<std::uint8_t> data_;
  std::unique_ptr<FT_FaceRec_, font_detail::FaceCloser> face_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::uint64_t, int> pixel_advances_;  // (pixel size, glyph) -> pixels

  // The advances of U+0000-U+024F (Latin text) at one pixel size, each
  // measured under the lock on first use and then read without it: measuring
  // is the renderer's most frequent call, threads laying out invoices share
  // the face, and a text uses few of the characters.
  static constexpr char32_t kTableCharacters = 0x250;
  static constexpr int kUnmeasured = -1;
  struct AdvanceTable {
    explicit AdvanceTable(int pixels) noexcept;
    const int pixels;
    std::array<std::atomic<int>, kTableCharacters> advance;  // kUnmeasured until measured
  };
  static constexpr std::size_t kTableSlots = 16;
  mutable std::array<std::atomic<AdvanceTable*>, kTableSlots> advance_tables_{};
  mutable std::vector<std::unique_ptr<AdvanceTable>> advance_table_storage_;  // guarded by mutex_
  AdvanceTable* advance_table(int pixels) const;
  int measure_advances(AdvanceTable& table, std::u16string_view text) const;
  int locked_text_width(std::u16string_view text, int pixels) const;
  // Rendered glyphs: per size, 256 pages of 256 characters, each published
  // once (release) and read with acquire loads.
  struct GlyphPage {
    std::array<std::atomic<const RenderedGlyph*>, 256> glyph{};
  };
  struct GlyphTable {
    explicit GlyphTable(FT_F26Dot6 em_26_6) noexcept : em(em_26_6) {}
    const FT_F26Dot6 em;
    std::array<std::atomic<GlyphPage*>, 256> pages{};
  };
  mutable std::array<std::atomic<GlyphTable*>, kGlyphSizes> glyph_tables_{};
  mutable std::array<std::atomic<GlyphTable*>, kGlyphSizes> advance_glyph_tables_{};  // advances only
  mutable std::vector<std::unique_ptr<GlyphTable>> glyph_table_storage_;   // guarded by mutex_
  mutable std::vector<std::unique_ptr<GlyphPage>> glyph_page_storage_;     // guarded by mutex_
  mutable std::vector<std::unique_ptr<RenderedGlyph>> glyph_storage_;      // guarded by mutex_
  GlyphTable* glyph_table(FT_F26Dot6 em_26_6, bool bitmaps) const;
  static const RenderedGlyph* find_glyph(const GlyphTable& table, char16_t character) noexcept;
  void render_glyphs(GlyphTable& table, std::u16string_view characters, bool bitmaps) const;
  // The table of one size among the published ones: found without the lock,
  // else made and published under it; null when every slot is taken (the
  // locked paths then serve that size).
  template <typename Table, std::size_t N, typename Key>
  Table* published_table(std::array<std::atomic<Table*>, N>& slots, std::vector<std::unique_ptr<Table>>& storage,
                         const Key Table::*key_of, Key key) const {
    for (const auto& slot : slots) {
      Table* table = slot.load(std::memory_order_acquire);
      if (table == nullptr) break;
      if (table->*key_of == key) return table;
    }
    std::lock_guard lock(mutex_);
    for (auto& slot : slots) {
      if (Table* table = slot.load(std::memory_order_acquire)) {
        if (table->*key_of == key) return table;  // made meanwhile by another thread
        continue;
      }
      storage.push_back(std::make_unique<Table>(key));
      Table* table = storage.back().get();
      slot.store(table, std::memory_order_release);
      return table;
    }
    return nullptr;
  }
  int units_per_em_ = 1000;
  int typo_ascent_ = 0;
  int typo_descent_ = 0;
  int win_ascent_ = 0;
  int win_descent_ = 0;
  int italic_angle_tenths_ = 0;
};

// A byte without a character of its own in a code page.
inline constexpr char16_t kNoCharacter = 0xFFFF;
// The character of each byte 0-255 on its own in a code page (kNoCharacter
// for the lead bytes of a multi-byte code page).
std::array<char16_t, 256> code_page_byte_characters(const CodePage& code_page);

// The face serving a report font and how it was found.
struct ResolvedFont {
  std::shared_ptr<const FontFace> face;
  std::string requested_family;
  bool fallback = false;     // the requested family is not installed
  bool last_resort = false;  // nor any of the named fallbacks
};

// The families tried, in order, when neither a request's family nor any named
// fallback is installed (before any other installed font).
inline constexpr const char* kLastResortFamilies[] = {"Arial", "Liberation Sans", "DejaVu Sans"};

// The text of the notice that reports a last-resort family.
std::string last_resort_notice(const std::string& requested, const std::string& used);

// Resolves and caches fonts. The cache only grows and its faces never change,
// so a provider may be shared by any number of threads.
class FontProvider {
 public:
  // Where fonts are looked up: `first` for every request and, when it has
  // none of the request's families (asked for or fallback), `fallback`,
  // loaded on first need (none when empty). Each returns a configuration the
  // provider then owns, or null.
  struct Configurations {
    std::function<FcConfig*()> first;
    std::function<FcConfig*()> fallback;
  };
  // The system's: see font_configuration.h.
  static Configurations system_configurations();

  // `fallback_family` goes first in the fallback order when given.
  explicit FontProvider(std::optional<std::string> fallback_family = std::nullopt,
                        Configurations configurations = system_configurations());
  ~FontProvider();
  FontProvider(const FontProvider&) = delete;
  FontProvider& operator=(const FontProvider&) = delete;

  // The process's provider; its configured fallback is NIMBRA_FONT_FALLBACK.
  static std::shared_ptr<FontProvider> shared();
  // A provider that tries exactly these fallbacks, in order, and no last
  // resort (none: a family that is not installed fails).
  static std::shared_ptr<FontProvider> with_fallbacks(std::vector<std::string> families);

  // The fallback families tried, in order.
  const std::vector<std::string>& fallback_families() const noexcept { return fallbacks_; }

  // The face for a family and style: the family itself when installed as an
  // sfnt file, else the first installed fallback in the same style, else a
  // last resort. Throws FontError when no font serves.
  ResolvedFont resolve(std::string_view family, bool bold, bool italic) const;
  // The same, without a lock or a copy once the request has been resolved
  // before: for callers that measure text by text. Lives as long as the
  // provider.
  const ResolvedFont& resolved(std::string_view family, bool bold, bool italic) const;

 private:
  ResolvedFont resolve_in(FcConfig* config, const std::string& family, bool bold, bool italic) const;
  std::shared_ptr<const FontFace> last_resort_in(FcConfig* config, bool bold, bool italic) const;
  std::shared_ptr<const FontFace> find_family(FcConfig* config, const std::string& family, bool bold,
                                              bool italic) const;
  std::shared_ptr<const FontFace> load_file(const std::string& family, const std::string& path, int index) const;

  struct Config;
  std::unique_ptr<Config> config_;
  std::shared_ptr<font_detail::Library> library_;
  std::vector<std::string> fallbacks_;
  bool last_resort_ = true;
  mutable bool last_resort_reported_ = false;  // guarded by mutex_
  mutable std::mutex mutex_;
  mutable std::map<std::string, ResolvedFont> resolved_;                       // family\tB\tI, lower case
  mutable std::map<std::string, std::shared_ptr<const FontFace>> files_;       // path#index

  // Requests resolved before, published once each for lookups without the
  // lock; their results stay in resolved_, whose entries never move.
  struct Published {
    std::string family;
    bool bold;
    bool italic;
    const ResolvedFont* font;
  };
  static constexpr std::size_t kPublishedSlots = 16;
  mutable std::array<std::atomic<const Published*>, kPublishedSlots> published_{};
  mutable std::vector<std::unique_ptr<const Published>> published_storage_;  // guarded by mutex_
};

}  // namespace nimbra::platform
