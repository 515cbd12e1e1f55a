/*
 * Fills RegionalSettings from ICU's locale data. The requested name is canonicalised and checked
 * against ICU's data, with es_MX in its place if that fails; three readers then overwrite the
 * defaults for numbers, currency and dates, each leaving alone what ICU cannot give. Currency
 * patterns are cut into prefix and suffix, reduced to a few characters and searched for among the
 * Windows templates. Date and time patterns go through classic_date_pattern with the field rules
 * defined here. The host's settings are built once and shared.
 */
#include "platform/regional_settings.h"

#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ascii.h"
#include "platform/date_pattern.h"
#include "platform/settings.h"

namespace nimbra::platform {
namespace {

constexpr const char* fallback_locale = "es_MX";

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Besides the plain space these are the no-break and thin spaces that locale data puts between
// number and symbol; reduce_affix turns them all into ' ', the only space the templates contain.
bool is_space(char16_t c) {
  return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2007' || c == u'\u2009' || c == u'\u200A';
}

// ---------------------------------------------------------------------------
// Currency patterns

// The Windows pattern number whose template is `form`.
std::optional<int> find_form(const std::string& form, bool negative) {
  const int count = negative ? 16 : 4;
  for (int i = 0; i < count; ++i)
    if ((negative ? negative_currency_form(i) : positive_currency_form(i)) == form) return i;
  return std::nullopt;
}

// The text around the number in one subpattern. Quotes are still in it, because reduce_affix needs
// them to tell literal text from signs.
struct Affixes {
  std::u16string prefix;
  std::u16string suffix;
};

// Splits a pattern on its unquoted ';'.
std::vector<std::u16string> split_subpatterns(const std::u16string& pattern) {
  // Starting with one empty part means the result is never empty, so the caller may read parts[0]
  // even for an empty pattern.
  std::vector<std::u16string> parts(1);
  bool quoted = false;
  for (char16_t c : pattern) {
    // A doubled quote, ICU's escape for a literal one, flips the flag twice and leaves it as it
    // was. The quotes are copied too, since split_affixes tracks them again.
    if (c == u'\'') quoted = !quoted;
    if (c == u';' && !quoted) {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(c);
  }
  return parts;
}

bool is_number_char(char16_t c) {
  // '@' is ICU's mark for a significant digit, and the digits 1 to 9 can appear in a pattern as a
  // rounding increment.
  return c == u'#' || c == u',' || c == u'.' || c == u'@' || (c >= u'0' && c <= u'9');
}

// Prefix and suffix of a subpattern: what stands before the first and after the
// last unquoted number character. Quoted text is kept with its quotes.
Affixes split_affixes(const std::u16string& sub) {
  std::size_t first = std::u16string::npos;
  std::size_t last = std::u16string::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < sub.size(); ++i) {
    if (sub[i] == u'\'') quoted = !quoted;
    if (!quoted && is_number_char(sub[i])) {
      if (first == std::u16string::npos) first = i;
      last = i;
    }
  }
  // Without a number character the whole subpattern counts as prefix; this also keeps npos out of
  // the substr calls below.
  if (first == std::u16string::npos) return {sub, {}};
  return {sub.substr(0, first), sub.substr(last + 1)};
}

// An affix reduced to the characters the Windows patterns distinguish: the
// currency sign as "$", minus, parentheses and one space for any run of spaces.
std::string reduce_affix(const std::u16string& affix) {
  std::string out;
  bool quoted = false;
  for (char16_t c : affix) {
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    // Tested before the quoted check, so a quoted space still counts as a space while other quoted
    // text, such as letters, is dropped.
    if (is_space(c)) {
      if (out.empty() || out.back() != ' ') out.push_back(' ');
      continue;
    }
    if (quoted) continue;
    if (c == u'\u00A4') {
      // A run of currency signs, as in the ISO code form with two of them, gives a single "$".
      if (out.empty() || out.back() != '$') out.push_back('$');
    } else if (c == u'-' || c == u'(' || c == u')') {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Exact first; then without the spaces next to a sign or parenthesis (a
// quoted prefix leaves "- 1 $"); then without any space.
std::optional<int> lookup_form(std::string form, bool negative) {
  while (!form.empty() && form.front() == ' ') form.erase(form.begin());
  while (!form.empty() && form.back() == ' ') form.pop_back();
  // The exact form has to go first because some templates differ only by a space next to the sign:
  // "$ -1" is 12, but tightened it would become "$-1", which is 2.
  if (auto found = find_form(form, negative)) return found;
  auto tight = [](char c) { return c == '-' || c == '(' || c == ')'; };
  std::string tightened;
  for (std::size_t i = 0; i < form.size(); ++i) {
    // Drops a space that touches a sign or parenthesis on either side: "- 1 $" becomes "-1 $",
    // pattern 8, and the space before "$" stays.
    if (form[i] == ' ' && ((i > 0 && tight(form[i - 1])) || (i + 1 < form.size() && tight(form[i + 1])))) continue;
    tightened.push_back(form[i]);
  }
  if (auto found = find_form(tightened, negative)) return found;
  std::string compact;
  for (char c : form)
    if (c != ' ') compact.push_back(c);
  return find_form(compact, negative);
}

// ---------------------------------------------------------------------------
// Date and time patterns

bool is_icu_field(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The classic form of an ICU field, or nothing when the formatter has no
// equivalent (era, weekday, time zone). The 12-hour clock follows from "ampm"
// in the converted format, as the formatter reads it.
std::optional<std::string> classic_icu_field(char16_t field, std::size_t count) {
  switch (field) {
    case u'd':
      return count == 1 ? "d" : "dd";
    case u'M':
    case u'L':
      // Three or more letters all give "mmm", so a full month name is shortened to the
      // abbreviation, the only kind of month name RegionalSettings holds.
      return count == 1 ? "m" : count == 2 ? "mm" : "mmm";
    case u'y':
    case u'Y':
    case u'u':
      // Always four digits: a two-digit year cannot be read back unambiguously,
      // and the host's short date shows the full year in most locales.
      return "yyyy";
    case u'H':
    case u'k':
      return count == 1 ? "h" : "hh";
    case u'h':
    case u'K':
      return count == 1 ? "h" : "hh";
    case u'm':
      // Minutes become "n" because "m" already means the month in the classic notation.
      return count == 1 ? "n" : "nn";
    case u's':
      return count == 1 ? "s" : "ss";
    case u'S':
      return count < 3 ? "z" : "zzz";
    case u'a':
    case u'b':
    case u'B':
      return "ampm";
    default:
      return std::nullopt;
  }
}

constexpr PatternNotation icu_notation{is_icu_field, classic_icu_field};

std::u16string simple_date_pattern(icu::DateFormat* format) {
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format);
  // The cast also gives null for a null format, so the caller gets an empty pattern in both cases.
  if (simple == nullptr) return {};
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return std::u16string(pattern.getBuffer(), static_cast<std::size_t>(pattern.length()));
}

// ---------------------------------------------------------------------------
// Locale lookup

std::string canonical_locale(std::string_view name) {
  std::string input(name);
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_canonicalize(input.c_str(), buffer, sizeof buffer, &status);
  // The not-terminated warning counts as success in ICU, yet the name then fills the buffer
  // without a NUL and could not be returned as a C string. The empty result makes icu_knows fail,
  // which leads to the fallback locale.
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return {};
  return buffer;
}

// True when ICU has data for the locale or for its language: a name that
// makes ICU fall back to its root or default locale is unknown.
bool icu_knows(const std::string& name) {
  if (name.empty()) return false;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, name.c_str(), &status);
  // The default-locale warning is a success code too, so it is excluded by name. Falling back from
  // a region to its language gives a different warning and is accepted.
  bool known = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
  if (known) {
    const char* actual = ures_getLocaleByType(bundle, ULOC_ACTUAL_LOCALE, &status);
    known = U_SUCCESS(status) && actual != nullptr && std::strcmp(actual, "root") != 0 && actual[0] != '\0';
  }
  // Closed only after the comparison, since the name in actual may belong to the bundle.
  ures_close(bundle);
  return known;
}

bool is_c_locale(std::string_view name) { return ascii_iequals(name, "C") || ascii_iequals(name, "POSIX"); }

void read_number_items(const icu::Locale& locale, RegionalSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return;
  auto item = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which, std::string& target) {
    const std::string value = to_utf8(symbols.getSymbol(which));
    // An empty symbol leaves the default in place.
    if (!value.empty()) target = value;
  };
  item(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, s.decimal_separator);
  item(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, s.thousands_separator);
  item(icu::DecimalFormatSymbols::kCurrencySymbol, s.currency_symbol);
}

// Reads the pattern numbers and the decimals independently, so a failure in the first half does
// not stop the second.
void read_currency_items(const icu::Locale& locale, RegionalSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
  if (U_SUCCESS(status) && format) {
    if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get())) {
      icu::UnicodeString pattern;
      decimal->toPattern(pattern);
      const auto patterns = currency_patterns_from_icu(to_utf8(pattern));
      if (patterns.positive) s.positive_currency_pattern = *patterns.positive;
      if (patterns.negative) s.negative_currency_pattern = *patterns.negative;
    }
  }
  // Three letters of an ISO currency code and the terminating NUL.
  UChar code[4] = {};
  // ICU functions return at once when handed a failed status, so it is reset before each new
  // query.
  status = U_ZERO_ERROR;
  ucurr_forLocale(locale.getName(), code, 4, &status);
  if (U_FAILURE(status) || code[0] == 0) return;
  status = U_ZERO_ERROR;
  const int32_t digits = ucurr_getDefaultFractionDigits(code, &status);
  // The range is the one the Windows build accepts; outside it the default stays.
  if (U_SUCCESS(status) && digits >= 0 && digits <= 9) s.currency_decimals = digits;
}

void read_date_items(const icu::Locale& locale, RegionalSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    int32_t count = 0;
    // Windows' abbreviated month names are ICU's stand-alone ones (German
    // "Apr", "Mär"); its genitive names are ICU's format ones ("Apr.", "März").
    const icu::UnicodeString* months =
        symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    // Accepts more than twelve names, as some calendars have, and takes the first twelve.
    if (months != nullptr && count >= 12) {
      for (std::size_t i = 0; i < 12; ++i) {
        const std::string name = to_utf8(months[i]);
        if (!name.empty()) s.month_abbreviations[i] = name;
      }
    }
    const icu::UnicodeString* am_pm = symbols.getAmPmStrings(count);
    if (am_pm != nullptr && count >= 2) {
      if (!am_pm[0].isEmpty()) s.am_designator = to_utf8(am_pm[0]);
      if (!am_pm[1].isEmpty()) s.pm_designator = to_utf8(am_pm[1]);
    }
  }

  std::unique_ptr<icu::DateFormat> date(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  if (date) {
    const auto converted = classic_date_pattern(simple_date_pattern(date.get()), '/', icu_notation);
    // Separator and format are checked separately: if one comes back empty it keeps its default
    // while the other is still taken.
    if (!converted.separator.empty()) s.date_separator = converted.separator;
    if (!converted.format.empty()) s.short_date_format = converted.format;
  }
  std::unique_ptr<icu::DateFormat> time(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
  if (time) {
    const auto converted = classic_date_pattern(simple_date_pattern(time.get()), ':', icu_notation);
    if (!converted.separator.empty()) s.time_separator = converted.separator;
    if (!converted.format.empty()) s.long_time_format = converted.format;
  }
}

}  // namespace

CurrencyPatterns currency_patterns_from_icu(std::string_view icu_pattern_utf8) {
  const icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(icu_pattern_utf8.data(), static_cast<int32_t>(icu_pattern_utf8.size())));
  const std::u16string pattern(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
  const auto parts = split_subpatterns(pattern);
  const Affixes positive = split_affixes(parts[0]);
  CurrencyPatterns result;
  // The digits are replaced by "1" to match the templates. For "#,##0.00 ¤;(#,##0.00 ¤)" the
  // positive half becomes "1 $", pattern 3, and the negative half "(1 $)", pattern 15. A lone
  // "¤#,##0.00" gives "$1", pattern 0, and through the implicit minus "-$1", pattern 1.
  result.positive = lookup_form(reduce_affix(positive.prefix) + "1" + reduce_affix(positive.suffix), false);
  // A pattern that ends in ';' has an empty second part and is treated as having no negative half.
  if (parts.size() > 1 && !parts[1].empty()) {
    const Affixes negative = split_affixes(parts[1]);
    result.negative = lookup_form(reduce_affix(negative.prefix) + "1" + reduce_affix(negative.suffix), true);
  } else {
    // ICU's implicit negative form: the minus sign before the positive prefix.
    result.negative = lookup_form("-" + reduce_affix(positive.prefix) + "1" + reduce_affix(positive.suffix), true);
  }
  return result;
}

RegionalSettings regional_settings_for(std::string_view locale_name) {
  std::string name = canonical_locale(locale_name);
  // ICU has data for en_US_POSIX, its name for the C locale, so icu_knows would accept it and US
  // settings would result; hence the test by name.
  if (is_c_locale(locale_name) || name == "en_US_POSIX" || !icu_knows(name)) name = fallback_locale;
  const icu::Locale locale(name.c_str());
  RegionalSettings settings;
  // Holds the locale actually used, so after a fallback it says es_MX and not the requested name.
  settings.locale_name = name;
  if (locale.isBogus()) return settings;
  read_number_items(locale, settings);
  read_currency_items(locale, settings);
  read_date_items(locale, settings);
  return settings;
}

const RegionalSettings& host_regional_settings() {
  // The static is initialised once even when several threads arrive together, and later changes to
  // the environment have no effect. The reference stays valid until the process ends.
  static const RegionalSettings settings = regional_settings_for(host_locale_name(locale_environment()));
  return settings;
}

}  // namespace nimbra::platform
