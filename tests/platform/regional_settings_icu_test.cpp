// Regional settings as ICU's locale data gives them (the Linux build).
#include "platform/regional_settings.h"

#include <gtest/gtest.h>

namespace nimbra::platform {
namespace {

TEST(RegionalSettingsIcu, MexicanSpanishDateFormat) {
  // Months are "mm" in these formats and minutes are "nn", as in "hh:nn:ss", so the two cannot be
  // confused. The day comes first, padded to two digits.
  EXPECT_EQ(regional_settings_for("es_MX").short_date_format, "dd/mm/yyyy");
}

TEST(RegionalSettingsIcu, OtherLocalesGiveTheirOwnItems) {
  struct Case {
    const char* locale;
    const char* symbol;
    int positive;
    int negative;
    const char* thousands;
    const char* decimal;
    int digits;
    const char* date_separator;
    const char* short_date;
    const char* long_time;
  };
  // The positive and negative numbers are independent choices of layout. de_CH has positive 2,
  // symbol, space, amount ("CHF 1"), but negative 2, symbol, minus, amount with no space
  // ("CHF-1"); nl_NL has the same positive 2 with negative 12, which keeps the space before the
  // minus. Separators are compared as UTF-8 bytes, so one character may take up to three of them,
  // as for fr_FR and de_CH.
  const Case cases[] = {
      {"de_DE", "\xE2\x82\xAC", 3, 8, ".", ",", 2, ".", "dd/mm/yyyy", "hh:nn:ss"},
      {"fr_FR", "\xE2\x82\xAC", 3, 8, "\xE2\x80\xAF", ",", 2, "/", "dd/mm/yyyy", "hh:nn:ss"},
      {"en_US", "$", 0, 1, ",", ".", 2, "/", "m/d/yyyy", "h:nn:ss ampm"},
      {"nl_NL", "\xE2\x82\xAC", 2, 12, ".", ",", 2, "-", "dd/mm/yyyy", "hh:nn:ss"},
      {"de_CH", "CHF", 2, 2, "\xE2\x80\x99", ".", 2, ".", "dd/mm/yyyy", "hh:nn:ss"},
      {"ja_JP", "\xEF\xBF\xA5", 0, 1, ",", ".", 0, "/", "yyyy/mm/dd", "h:nn:ss"},
      {"sv_SE", "kr", 3, 8, "\xC2\xA0", ",", 2, "-", "yyyy/mm/dd", "hh:nn:ss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const RegionalSettings s = regional_settings_for(c.locale);
    // The name must come back as asked for: a locale that fell back to another one's settings
    // would show here first.
    EXPECT_EQ(s.locale_name, c.locale);
    EXPECT_EQ(s.currency_symbol, c.symbol);
    EXPECT_EQ(s.positive_currency_pattern, c.positive);
    EXPECT_EQ(s.negative_currency_pattern, c.negative);
    EXPECT_EQ(s.thousands_separator, c.thousands);
    EXPECT_EQ(s.decimal_separator, c.decimal);
    EXPECT_EQ(s.currency_decimals, c.digits);
    EXPECT_EQ(s.date_separator, c.date_separator);
    EXPECT_EQ(s.short_date_format, c.short_date);
    EXPECT_EQ(s.long_time_format, c.long_time);
  }
  // The array counts from zero, so index 2 is March.
  EXPECT_EQ(regional_settings_for("de_DE").month_abbreviations[2], "M\xC3\xA4r");
  EXPECT_EQ(regional_settings_for("en_US").pm_designator, "PM");
}

TEST(RegionalSettingsIcu, ItemsWithoutDataKeepTheirDefaults) {
  // Spanish without a region has no currency of its own.
  const RegionalSettings s = regional_settings_for("es");
  EXPECT_EQ(s.locale_name, "es");
  EXPECT_EQ(s.currency_decimals, 0);
  // The comma comes from the language alone. es_MX has a point, so this also shows that "es" was
  // not replaced by the fallback locale.
  EXPECT_EQ(s.decimal_separator, ",");
}

TEST(RegionalSettingsIcu, IcuCurrencyPatternsMapToWindowsNumbers) {
  struct Case {
    const char* pattern;
    std::optional<int> positive;
    std::optional<int> negative;
  };
  // \xC2\xA4 is the UTF-8 form of ICU's currency placeholder, and a semicolon starts the negative
  // half. Without that half the negative is the positive with a leading minus: "\xC2\xA4#,##0.00"
  // gives 0 and 1. The first sixteen rows run through the negative numbers 0 to 15 in order. A
  // plain space and a no-break space both count as the gap. The last row has a minus at both ends,
  // which has no number, yet its positive half still maps to 0.
  const Case cases[] = {
      {"\xC2\xA4#,##0.00;(\xC2\xA4#,##0.00)", 0, 0},
      {"\xC2\xA4#,##0.00", 0, 1},
      {"\xC2\xA4#,##0.00;\xC2\xA4-#,##0.00", 0, 2},
      {"\xC2\xA4#,##0.00;\xC2\xA4#,##0.00-", 0, 3},
      {"#,##0.00\xC2\xA4;(#,##0.00\xC2\xA4)", 1, 4},
      {"#,##0.00\xC2\xA4", 1, 5},
      {"#,##0.00\xC2\xA4;#,##0.00-\xC2\xA4", 1, 6},
      {"#,##0.00\xC2\xA4;#,##0.00\xC2\xA4-", 1, 7},
      {"#,##0.00\xC2\xA0\xC2\xA4", 3, 8},
      {"\xC2\xA4 #,##0.00;-\xC2\xA4 #,##0.00", 2, 9},
      {"#,##0.00 \xC2\xA4;#,##0.00 \xC2\xA4-", 3, 10},
      {"\xC2\xA4 #,##0.00;\xC2\xA4 #,##0.00-", 2, 11},
      {"\xC2\xA4\xC2\xA0#,##0.00;\xC2\xA4\xC2\xA0-#,##0.00", 2, 12},
      {"#,##0.00 \xC2\xA4;#,##0.00- \xC2\xA4", 3, 13},
      {"\xC2\xA4 #,##0.00;(\xC2\xA4 #,##0.00)", 2, 14},
      {"#,##0.00 \xC2\xA4;(#,##0.00 \xC2\xA4)", 3, 15},
      {"\xE2\x80\x8F#,##0.00\xC2\xA0\xC2\xA4", 3, 8},            // direction mark before the number
      {"\xC2\xA4\xC2\xA4 #,##0.00", 2, 9},                        // ISO code in place of the symbol
      {"'EUR' #,##0.00 \xC2\xA4", 3, 8},                          // quoted text is not the symbol
      {"#,##0.00", std::nullopt, std::nullopt},                   // no symbol: no Windows pattern
      {"\xC2\xA4#,##0.00;-#,##0.00\xC2\xA4-", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const CurrencyPatterns patterns = currency_patterns_from_icu(c.pattern);
    EXPECT_EQ(patterns.positive, c.positive) << c.pattern;
    EXPECT_EQ(patterns.negative, c.negative) << c.pattern;
  }
}

TEST(RegionalSettingsIcu, HostSettingsAreReadOnce) {
  const RegionalSettings& first = host_regional_settings();
  // Equal addresses prove that both calls return one stored object; equal contents alone would
  // not.
  EXPECT_EQ(&first, &host_regional_settings());
  // The tests run with LC_ALL=C: without NIMBRA_LOCALE the C locale gives es_MX.
  if (host_locale_name(locale_environment()) == "C") {
    // Checked only when the chosen name is "C", since a run with another locale named in the
    // environment rightly gets other settings.
    EXPECT_EQ(first.locale_name, "es_MX");
  }
}

}  // namespace
}  // namespace nimbra::platform
