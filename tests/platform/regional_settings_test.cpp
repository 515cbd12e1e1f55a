/*
 * Checks how a locale name becomes a set of regional settings, and how the host's own name is
 * chosen. host_locale_name picks a name from the environment values, regional_settings_for turns a
 * name into settings or falls back to es_MX, and host_regional_settings holds the process's one
 * result. The month names are also run through the date formatter, because a name and the date
 * separator must work together in the printed date.
 */
#include "platform/regional_settings.h"

#include <gtest/gtest.h>

#include "data/date_time.h"
#include "data/value_format.h"

namespace nimbra::platform {
namespace {

// Items every system's locale data gives alike; tests/platform/*_icu_test.cpp
// holds those of ICU's data alone.
TEST(RegionalSettings, MexicanSpanish) {
  const RegionalSettings s = regional_settings_for("es_MX");
  EXPECT_EQ(s.locale_name, "es_MX");
  EXPECT_EQ(s.currency_symbol, "$");
  EXPECT_EQ(s.positive_currency_pattern, 0);  // "$1"
  EXPECT_EQ(s.negative_currency_pattern, 1);  // "-$1"
  EXPECT_EQ(s.thousands_separator, ",");
  EXPECT_EQ(s.decimal_separator, ".");
  EXPECT_EQ(s.currency_decimals, 2);
  EXPECT_EQ(s.date_separator, "/");
  EXPECT_EQ(s.time_separator, ":");
  // September has four letters here, so code that uses these names cannot count on a width of
  // three.
  EXPECT_EQ(s.month_abbreviations, (std::array<std::string, 12>{"ene", "feb", "mar", "abr", "may", "jun", "jul",
                                                                 "ago", "sept", "oct", "nov", "dic"}));
  EXPECT_EQ(s.long_time_format, "hh:nn:ss");
}

// The abbreviated month names Windows gives, and the invoice's date with them:
// never a separator twice, as German names with a period would print it.
TEST(RegionalSettings, AbbreviatedMonthNamesAreThoseOfWindows) {
  using Names = std::array<std::string, 12>;
  const struct {
    const char* locale;
    const char* separator;
    Names names;
  } cases[] = {
      {"es_MX", "/", {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"}},
      {"en_US", "/", {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
      {"de_DE", ".", {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}},
      {"fr_FR", "/",
       {"janv.", "f\xC3\xA9vr.", "mars", "avr.", "mai", "juin", "juil.", "ao\xC3\xBBt", "sept.", "oct.", "nov.",
        "d\xC3\xA9" "c."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const RegionalSettings s = regional_settings_for(c.locale);
    EXPECT_EQ(s.date_separator, c.separator);
    EXPECT_EQ(s.month_abbreviations, c.names);
    // Months count from 1 and the names from 0, hence the subtraction below.
    for (int month = 1; month <= 12; ++month) {
      const auto date = data::make_date_time({2010, month, 3});
      // An assertion rather than an expectation, because the date is dereferenced further down.
      ASSERT_TRUE(date);
      const std::string& name = c.names[static_cast<std::size_t>(month - 1)];
      // March in de_DE gives "03.M\xC3\xA4r.2010 00:00:00"; a name ending in a period would give
      // two in a row. The French names may keep theirs, as the separator there is a slash:
      // "03/janv./2010 00:00:00". The time is midnight because the date was made from year, month
      // and day only.
      EXPECT_EQ(data::format_date_time(data::invoice_date_time_format, *date, s),
                "03" + std::string(c.separator) + name + c.separator + "2010 00:00:00");
    }
  }
}

TEST(RegionalSettings, CAndUnknownLocalesFallBackToMexicanSpanish) {
  for (const char* name : {"", "C", "POSIX", "c", "xx_YY", "zz", "en_US_POSIX", "!!"}) {
    SCOPED_TRACE(name);
    const RegionalSettings s = regional_settings_for(name);
    EXPECT_EQ(s.locale_name, "es_MX");
    EXPECT_EQ(s.currency_symbol, "$");
    // The symbol "$" would also fit en_US, so the Spanish month name is what tells the fallback
    // apart, above all for "en_US_POSIX".
    EXPECT_EQ(s.month_abbreviations[0], "ene");
  }
  // A BCP 47 spelling names the same locale.
  EXPECT_EQ(regional_settings_for("de-DE").locale_name, "de_DE");
}


TEST(RegionalSettings, HostLocaleNameFollowsTheEnvironmentOrder) {
  using E = LocaleEnvironment;
  // The first value that is neither unset nor empty wins, and whatever follows a '.' or '@' is cut
  // off: "de_DE.UTF-8@euro" gives "de_DE". "C" counts as a value and ends the search even with
  // de_DE behind it. It is returned as it stands; turning "C" or an empty name into es_MX is left
  // to regional_settings_for.
  const std::pair<E, std::string> cases[] = {
      {E{"de_DE", "fr_FR", "en_US", "ja_JP"}, "de_DE"},
      {E{std::nullopt, "fr_FR.UTF-8", "en_US", "ja_JP"}, "fr_FR"},
      {E{"", "", "en_US.ISO-8859-1", "ja_JP"}, "en_US"},
      {E{std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8@euro"}, "de_DE"},
      {E{std::nullopt, std::nullopt, std::nullopt, "ca_ES@valencia"}, "ca_ES"},
      {E{std::nullopt, "C", "de_DE", "de_DE"}, "C"},
      {E{}, ""},
  };
  for (const auto& [environment, name] : cases) EXPECT_EQ(host_locale_name(environment), name);
}

TEST(RegionalSettings, HostSettingsAreReadOnceFromTheNamedLocale) {
  const RegionalSettings& first = host_regional_settings();
  EXPECT_EQ(&first, &host_regional_settings());
  // An unset value compares unequal to the text, so the check is skipped then.
  if (locale_environment().nimbra_locale == "es_MX") {
    EXPECT_EQ(first.locale_name, "es_MX");
  }
}

}  // namespace
}  // namespace nimbra::platform
