#include "platform/font_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "platform/ascii.h"
#include "platform/font_configuration.h"
#include "platform/notice.h"

namespace nimbra::platform {
namespace {

bool is_sfnt_path(const std::string& path) {
  return path.ends_with(".otf") || path.ends_with(".ttf") || path.ends_with(".ttc");
}

class FontProviderTest : public ::testing::Test {
 protected:
  static const FontProvider& fonts() {
    static const FontProvider provider("Nimbus Sans");
    return provider;
  }
};

TEST_F(FontProviderTest, UninstalledFamilyFallsBackExplicitly) {
  struct Case {
    const char* family;
    bool bold;
    bool italic;
    bool fallback;
    const char* file_part;
  };
  const Case cases[] = {
      {"Segoe UI", false, false, true, "NimbusSans-Regular"},
      {"Segoe UI", true, false, true, "NimbusSans-Bold"},
      {"segoe ui", false, true, true, "NimbusSans-Italic"},
      {"Segoe UI", true, true, true, "NimbusSans-BoldItalic"},
      {"Nimbus Sans", true, false, false, "NimbusSans-Bold"},
      {"NIMBUS SANS", false, false, false, "NimbusSans-Regular"},
      {"", false, false, true, "NimbusSans-Regular"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const ResolvedFont font = fonts().resolve(c.family, c.bold, c.italic);
    ASSERT_TRUE(font.face);
    EXPECT_EQ(font.fallback, c.fallback);
    EXPECT_EQ(font.face->family(), "Nimbus Sans");
    // The sfnt copy, never the Type 1 one installed beside it.
    EXPECT_TRUE(is_sfnt_path(font.face->file_path())) << font.face->file_path();
    EXPECT_NE(font.face->file_path().find(c.file_part), std::string::npos) << font.face->file_path();
    EXPECT_EQ(font.face->file_data().size() > 1000, true);
  }
}

TEST_F(FontProviderTest, FallbackOrderSkipsMissingFamilies) {
  const FontProvider provider("No Such Family Anywhere");
  EXPECT_EQ(provider.fallback_families(),
            (std::vector<std::string>{"No Such Family Anywhere", "Selawik", "Nimbus Sans"}));
  const ResolvedFont font = provider.resolve("Segoe UI", false, false);
  EXPECT_TRUE(font.fallback);
  EXPECT_TRUE(font.face->family() == "Selawik" || font.face->family() == "Nimbus Sans");
}

TEST_F(FontProviderTest, CachesFacesByFile) {
  const auto a = fonts().resolve("Segoe UI", true, false).face;
  const auto b = fonts().resolve("Nimbus Sans", true, false).face;
  EXPECT_EQ(a.get(), b.get());
}

TEST_F(FontProviderTest, Metrics) {
  const auto face = fonts().resolve("Segoe UI", false, false).face;
  EXPECT_GT(face->units_per_em(), 0);
  EXPECT_GT(face->ascent(1000), 500);
  EXPECT_LT(face->descent(1000), 0);
  EXPECT_EQ(face->italic_angle_tenths(), 0);
  EXPECT_LT(fonts().resolve("Segoe UI", false, true).face->italic_angle_tenths(), 0);

  const auto widths = face->char_widths(CodePage(1252), 1000);
  const auto widths_1024 = face->char_widths(CodePage(1252), 1024);
  EXPECT_GT(widths['W'], widths['i']);
  EXPECT_GT(widths[0x80], 0);  // the euro sign exists in the font
  EXPECT_NEAR(widths_1024['W'], widths['W'] * 1.024, 1.0);
  // A Cyrillic code page maps 0xC0 to a different letter than 1252 does.
  EXPECT_NE(face->char_widths(CodePage(1251), 1000)[0xC0], 0);

  // Screen sizes: 8 pt is an 11 px em at 96 dpi, 9 pt 12 px.
  EXPECT_EQ(FontFace::pixel_size(8), 11);
  EXPECT_EQ(FontFace::pixel_size(9), 12);
  EXPECT_EQ(FontFace::pixel_size(12, 72), 12);
  // Half points: 7.5 pt is 10 px, 6.5 pt 8.67 px and 5.5 pt 7.33 px round to
  // the nearest pixel, 7.5 pt at 72 dpi rounds its half up.
  EXPECT_EQ(FontFace::pixel_size(7.5), 10);
  EXPECT_EQ(FontFace::pixel_size(6.5), 9);
  EXPECT_EQ(FontFace::pixel_size(5.5), 7);
  EXPECT_EQ(FontFace::pixel_size(7.5, 72), 8);
  // Measured at that pixel em: 7.5 pt at 96 dpi is 10 pt at 72.
  EXPECT_EQ(face->text_width(u"Cantidad", 7.5), face->text_width(u"Cantidad", 10, 72));
  EXPECT_EQ(face->line_height(7.5), face->line_height(10, 72));
  EXPECT_EQ(face->line_height(8), 15);
  EXPECT_EQ(face->text_width(u"", 9), 0);
  const int ab = face->text_width(u"ab", 9);
  EXPECT_EQ(ab, face->text_width(u"a", 9) + face->text_width(u"b", 9));
  EXPECT_GT(face->text_width(u"Cantidad", 9), face->text_width(u"Cantidad", 8));
  // Hinted advances are whole pixels near the scaled design widths.
  EXPECT_NEAR(face->text_width(u"WWWWWWWWWW", 9), widths['W'] * 12 * 10 / 1000.0, 10.0);
}

// Half-point sizes for the rich texts: the em unrounded, whole-pixel ems as
// the integer sizes give them.
TEST_F(FontProviderTest, FractionalPixelSizes) {
  const auto face = fonts().resolve("Segoe UI", false, false).face;
  const struct {
    double points;
    int dpi;
    FT_F26Dot6 em;
  } sizes[] = {{8, 96, 683}, {7.5, 96, 640}, {5.5, 192, 939}, {5, 192, 853}, {12, 72, 768}};
  for (const auto& s : sizes) EXPECT_EQ(FontFace::pixel_size_26_6(s.points, s.dpi), s.em) << s.points;
  for (int points = 5; points <= 12; ++points)
    EXPECT_EQ(face->line_height_26_6(FontFace::pixel_size(points) * 64), face->line_height(points)) << points;
  EXPECT_EQ(face->line_height_26_6(853), 18);  // 13.33 px: 5 pt at twice 96 dpi

  // Advances (hinted, whole pixels) at 13.33 px lie between those at 13 and 14.
  // The scale itself is fractional.
  struct Set {
    int advance;
    FT_Fixed y_scale;
  };
  auto set = [&](FT_F26Dot6 em) {
    return face->with_face([&](FT_Face ft) {
      EXPECT_EQ(FontFace::set_pixel_size_26_6(ft, em), 0);
      EXPECT_EQ(FT_Load_Char(ft, 'W', FT_LOAD_DEFAULT), 0);
      return Set{static_cast<int>((ft->glyph->advance.x + 32) >> 6), ft->size->metrics.y_scale};
    });
  };
  const Set at_13 = set(13 * 64), at_14 = set(14 * 64), at_13_33 = set(853);
  EXPECT_EQ(at_13.advance, face->text_width(u"W", 10));  // 10 pt: 13 px, through FT_Set_Pixel_Sizes
  EXPECT_LT(at_13.advance, at_14.advance);
  EXPECT_GE(at_13_33.advance, at_13.advance);
  EXPECT_LE(at_13_33.advance, at_14.advance);
  EXPECT_GT(at_13_33.y_scale, at_13.y_scale);
  EXPECT_LT(at_13_33.y_scale, at_14.y_scale);
}

TEST_F(FontProviderTest, ByteCharactersOfCodePages) {
  const auto western = code_page_byte_characters(CodePage(1252));
  EXPECT_EQ(western['A'], u'A');
  EXPECT_EQ(western[0x80], u'\u20AC');
  EXPECT_EQ(code_page_byte_characters(CodePage(1253))[0xC1], u'\u0391');
  EXPECT_EQ(code_page_byte_characters(CodePage(932))['A'], u'A');
}

TEST_F(FontProviderTest, SharedAcrossThreads) {
  const auto face = fonts().resolve("Segoe UI", true, false).face;
  const int expected = face->text_width(u"Importe con letra 0123456789", 8);
  std::vector<std::thread> threads;
  std::vector<int> results(8);
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      const FontProvider& provider = fonts();
      int width = 0;
      for (int i = 0; i < 200; ++i) {
        width = provider.resolve("Segoe UI", true, false).face->text_width(u"Importe con letra 0123456789", 8);
        (void)provider.resolve("Segoe UI", i % 2 == 0, i % 3 == 0).face->text_width(u"xyz", 6 + i % 9);
      }
      results[t] = width;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const int r : results) EXPECT_EQ(r, expected);
}

// The families fontconfig's whole configuration knows, in a table of requests
// with the invoice's own (Segoe UI, its fallbacks) and ones nowhere installed.
std::vector<std::string> requested_families() {
  std::vector<std::string> families = {"Segoe UI", "segoe ui", "Nimbus Sans", "Selawik", "", "No Such Family"};
  FcConfig* config = FcInitLoadConfigAndFonts();
  std::set<std::string> installed;
  if (FcFontSet* set = FcConfigGetFonts(config, FcSetSystem)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
        installed.insert(reinterpret_cast<const char*>(name));
    }
  }
  FcConfigDestroy(config);
  families.insert(families.end(), installed.begin(), installed.end());
  return families;
}

FontProvider::Configurations whole_system_configuration() { return {FcInitLoadConfigAndFonts, {}}; }

// Each request resolved by two providers gives the same file and the same
// fallback flag.
void expect_same_resolution(const FontProvider& tried, const FontProvider& reference,
                            const std::vector<std::string>& families) {
  for (const std::string& family : families) {
    for (const bool bold : {false, true}) {
      for (const bool italic : {false, true}) {
        SCOPED_TRACE(family + (bold ? " bold" : "") + (italic ? " italic" : ""));
        const ResolvedFont expected = reference.resolve(family, bold, italic);
        const ResolvedFont got = tried.resolve(family, bold, italic);
        EXPECT_EQ(got.face->file_path(), expected.face->file_path());
        EXPECT_EQ(got.face->family(), expected.face->family());
        EXPECT_EQ(got.fallback, expected.fallback);
      }
    }
  }
}

// The folders-only configuration searched first finds what the system's
// whole configuration finds, under each fallback setting.
TEST(FontConfigurations, FoldersOnlyResolveAsTheSystemConfiguration) {
#if defined(_WIN32)
  // fontconfig's own default configuration reads the Unix font folders under
  // Wine; the library's reads the Windows fonts folders only, on purpose.
  GTEST_SKIP() << "no system configuration of fontconfig's on Windows";
#endif
  const std::vector<std::string> families = requested_families();
  ASSERT_GT(families.size(), 10u);
  for (const std::optional<std::string>& fallback :
       {std::optional<std::string>(), std::optional<std::string>("Nimbus Sans"),
        std::optional<std::string>("DejaVu Sans")}) {
    SCOPED_TRACE(fallback.value_or("(no fallback setting)"));
    const FontProvider tried(fallback);
    const FontProvider reference(fallback, whole_system_configuration());
    expect_same_resolution(tried, reference, families);
  }
}

// The invoice's fonts come from the first configuration alone: the system's
// whole one, slow to load, is never needed for them.
TEST(FontConfigurations, TheInvoiceFontsNeedNoSecondConfiguration) {
  int loads = 0;
  const FontProvider provider("Nimbus Sans", {load_font_configuration, [&] {
                                                ++loads;
                                                return load_fallback_font_configuration();
                                              }});
  for (const bool bold : {false, true})
    for (const bool italic : {false, true}) EXPECT_TRUE(provider.resolve("Segoe UI", bold, italic).face);
  EXPECT_EQ(loads, 0);
}

// Families missing from the first configuration come from the fallback one,
// loaded once; with neither having them the request fails.
TEST(FontConfigurations, MissingFamiliesComeFromTheFallback) {
  const auto no_fonts = [] {
    FcConfig* config = FcConfigCreate();
    FcConfigBuildFonts(config);
    return config;
  };
  int loads = 0;
  const FontProvider provider("Nimbus Sans", {no_fonts, [&] {
                                                ++loads;
                                                return FcInitLoadConfigAndFonts();
                                              }});
  const FontProvider reference("Nimbus Sans", whole_system_configuration());
  expect_same_resolution(provider, reference, {"Segoe UI", "Nimbus Sans", "DejaVu Sans"});
  EXPECT_EQ(loads, 1);

  const FontProvider nowhere("Nimbus Sans", {no_fonts, no_fonts});
  EXPECT_THROW(nowhere.resolve("Nimbus Sans", false, false), FontError);
  const FontProvider without_fallback("Nimbus Sans", {no_fonts, {}});
  EXPECT_THROW(without_fallback.resolve("Nimbus Sans", false, false), FontError);
}

// Requests resolved before are served again as the same result, also past
// the number of requests published for lookups without the lock, and in any
// letter case.
TEST_F(FontProviderTest, ResolvedRequestsAreKept) {
  const FontProvider provider("Nimbus Sans");
  std::vector<std::string> families = {"Segoe UI", "Nimbus Sans"};
  for (int i = 0; i < 24; ++i) families.push_back("Missing Family " + std::to_string(i));
  for (int round = 0; round < 2; ++round) {
    for (const std::string& family : families) {
      for (const bool bold : {false, true}) {
        SCOPED_TRACE(family + (bold ? " bold" : ""));
        const ResolvedFont& first = provider.resolved(family, bold, false);
        EXPECT_EQ(&provider.resolved(ascii_lower(family), bold, false), &first);
        EXPECT_EQ(provider.resolve(family, bold, false).face, first.face);
        EXPECT_EQ(first.requested_family, family);
        EXPECT_NE(first.face->file_path().find(bold ? "Bold" : "Regular"), std::string::npos);
        EXPECT_EQ(first.fallback, family != "Nimbus Sans");
      }
    }
  }
}

// FreeType's hinted advance of each character at a pixel size, measured
// apart from the provider.
class DirectAdvances {
 public:
  explicit DirectAdvances(const FontFace& face) {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    const auto data = face.file_data();
    EXPECT_EQ(FT_New_Memory_Face(library_, data.data(), static_cast<FT_Long>(data.size()), 0, &face_), 0);
  }
  ~DirectAdvances() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  DirectAdvances(const DirectAdvances&) = delete;
  DirectAdvances& operator=(const DirectAdvances&) = delete;

  int operator()(char16_t c, int pixels) const {
    EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)), 0);
    EXPECT_EQ(FT_Load_Glyph(face_, FT_Get_Char_Index(face_, c), FT_LOAD_DEFAULT), 0);
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Widths measured character by character on first use equal FreeType's own,
// at every size the invoice prints (5 to 10 pt in half points, 96 dpi),
// whichever text measures a character first.
TEST(FontAdvances, EqualFreeTypeAtTheInvoiceSizes) {
  const FontProvider provider("Nimbus Sans");  // faces of its own, nothing measured yet
  std::u16string latin;
  for (char16_t c = 0x20; c < 0x250; ++c) latin += c;
  for (const bool bold : {false, true}) {
    const auto face = provider.resolve("Segoe UI", bold, false).face;
    const DirectAdvances direct(*face);
    for (double points = 5; points <= 10; points += 0.5) {
      SCOPED_TRACE(std::to_string(points) + (bold ? " pt bold" : " pt"));
      const int pixels = FontFace::pixel_size(points);
      // A few characters first, then each alone, then all of them at once.
      const std::u16string sample = u"Importe 0123456789 \u00C1\u00F1";
      int sample_width = 0;
      for (const char16_t c : sample) sample_width += direct(c, pixels);
      EXPECT_EQ(face->text_width(sample, points), sample_width);
      long long all = 0;
      for (const char16_t c : latin) {
        const int expected = direct(c, pixels);
        EXPECT_EQ(face->text_width(std::u16string(1, c), points), expected) << std::hex << int(c);
        all += expected;
      }
      EXPECT_EQ(face->text_width(latin, points), all);
      // Past the table: the locked path, the same measure.
      EXPECT_EQ(face->text_width(u"\u20AC" + latin, points), all + direct(u'\u20AC', pixels));
    }
  }
}

// Glyphs asked for without bitmaps carry the advances the rendered ones
// have, at whole and fractional ems, and nothing to draw; asking without
// bitmaps first does not leave the rendered glyphs of that em without theirs.
TEST(FontAdvances, GlyphsWithoutBitmapsHaveTheRenderedAdvances) {
  const FontProvider provider("Nimbus Sans");  // faces of its own: nothing cached yet
  const auto face = provider.resolve("Segoe UI", false, false).face;
  const std::u16string text = u"Sello Digital 0123456789+/= abcdefghijklmnopqrstuvwxyz \u00E1\u00F1";
  for (const FT_F26Dot6 em : {FT_F26Dot6{704}, FT_F26Dot6{939}, FT_F26Dot6{1280}}) {
    SCOPED_TRACE(em);
    std::vector<const FontFace::RenderedGlyph*> measured(text.size()), rendered(text.size());
    ASSERT_TRUE(face->cached_glyphs(text, em, measured, false));
    ASSERT_TRUE(face->cached_glyphs(text, em, rendered, true));
    bool any_bitmap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(measured[i]->advance, rendered[i]->advance) << static_cast<int>(text[i]);
      EXPECT_TRUE(measured[i]->coverage.empty());
      any_bitmap = any_bitmap || !rendered[i]->coverage.empty();
    }
    EXPECT_TRUE(any_bitmap);
  }
}

// Threads measuring a fresh face at once, each character first asked for by
// different threads, all get FreeType's widths.
TEST(FontAdvances, FilledFromManyThreadsAtOnce) {
  const FontProvider provider("Nimbus Sans");
  const auto face = provider.resolve("Segoe UI", false, false).face;
  constexpr double kPoints = 8;
  std::vector<int> expected;
  {
    const DirectAdvances direct(*face);
    for (char16_t c = 0x20; c < 0x250; ++c) expected.push_back(direct(c, FontFace::pixel_size(kPoints)));
  }
  constexpr int kThreads = 8;
  std::vector<std::vector<int>> got(kThreads, std::vector<int>(expected.size()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::size_t i = (k * 11 + static_cast<std::size_t>(t) * 67) % expected.size();
        got[static_cast<std::size_t>(t)][i] = face->text_width(std::u16string(1, static_cast<char16_t>(0x20 + i)), kPoints);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[static_cast<std::size_t>(t)], expected) << t;
}


// The file of an installed family's regular face, from the system's fonts.
std::string installed_file(const char* family) {
  const FontProvider system(std::nullopt, {FcInitLoadConfigAndFonts, {}});
  const ResolvedFont font = system.resolve(family, false, false);
  return font.fallback || !font.face ? "" : font.face->file_path();
}

// A configuration over a folder of its own holding copies of some fonts.
class FontFolder {
 public:
  explicit FontFolder(const std::vector<std::string>& files)
      : path_(std::filesystem::temp_directory_path() /
              ("nimbra-fonts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
    std::filesystem::create_directories(path_);
    for (const std::string& file : files)
      std::filesystem::copy_file(file, path_ / std::filesystem::path(file).filename());
  }
  ~FontFolder() { std::filesystem::remove_all(path_); }
  FontFolder(const FontFolder&) = delete;
  FontFolder& operator=(const FontFolder&) = delete;

  FontProvider::Configurations configurations() const {
    const std::string dir = path_.string();
    return {[dir] {
              const std::string text = "<fontconfig><dir>" + dir + "</dir><cachedir>" + dir +
                                       "/cache</cachedir></fontconfig>";
              FcConfig* config = FcConfigCreate();
              FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue);
              FcConfigBuildFonts(config);
              return config;
            },
            {}};
  }

 private:
  std::filesystem::path path_;
};

std::vector<std::string> received_notices;
void NIMBRA_CALL record_notice(const char* text) { received_notices.emplace_back(text); }

// With none of the named fallbacks installed, a last resort serves: the
// listed families first, else any installed font (sans-serif first); the
// family used is reported once. Only a machine without fonts fails.
TEST(FontLastResort, ServesWhileAnyFontIsInstalled) {
  const std::string sans = installed_file("DejaVu Sans");
  const std::string serif = installed_file("DejaVu Serif");
  const std::string mono = installed_file("DejaVu Sans Mono");
  if (sans.empty() || serif.empty() || mono.empty()) GTEST_SKIP() << "DejaVu fonts (fonts-dejavu-core) not installed";
  struct Case {
    std::vector<std::string> files;
    const char* family;  // null: no font serves
  };
  const Case cases[] = {
      {{serif, sans, mono}, "DejaVu Sans"},  // a named last resort, whatever else is there
      {{serif, mono}, "DejaVu Sans Mono"},   // a "Sans" family before a serif one
      {{serif}, "DejaVu Serif"},             // any font at all
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family ? c.family : "no font");
    const FontFolder folder(c.files);
    const FontProvider provider("Nimbus Sans", folder.configurations());
    received_notices.clear();
    set_notice_handler(record_notice);
    if (c.family == nullptr) {
      EXPECT_THROW(provider.resolve("Segoe UI", false, false), FontError);
      set_notice_handler(nullptr);
      continue;
    }
    for (const bool bold : {false, true}) {
      const ResolvedFont font = provider.resolve("Segoe UI", bold, false);
      ASSERT_TRUE(font.face);
      EXPECT_TRUE(font.fallback);
      EXPECT_TRUE(font.last_resort);
      EXPECT_EQ(font.face->family(), c.family);
    }
    EXPECT_EQ(provider.resolve("Tahoma", false, false).face->family(), c.family);
    set_notice_handler(nullptr);
    EXPECT_EQ(received_notices, std::vector<std::string>{last_resort_notice("Segoe UI", c.family)});
  }
  EXPECT_EQ(last_resort_notice("Segoe UI", "DejaVu Sans"),
            "Font \"Segoe UI\" not installed: text set in \"DejaVu Sans\"");
  // A provider with its own list of fallbacks has no last resort.
  EXPECT_THROW(FontProvider::with_fallbacks({})->resolve("No Such Family", false, false), FontError);
}

}  // namespace
}  // namespace nimbra::platform
