// The host's regional settings: separators, currency form, month abbreviations
// and the date and time formats, read from ICU's locale data on Linux and from
// the Windows locale services on Windows. The items mirror the Windows locale
// items of the same meaning (LOCALE_SCURRENCY, LOCALE_ICURRENCY, LOCALE_INEGCURR,
// ...), so both fill the same structure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace nimbra::platform {

// All texts are UTF-8. A value is immutable once built, so it may be read from
// any number of threads.
struct RegionalSettings {
  // The locale the items were read from, in ICU's spelling ("es_MX", "de_DE",
  // "sr_Latn_RS", ...) on every system.
  std::string locale_name;

  std::string currency_symbol;         // LOCALE_SCURRENCY
  int positive_currency_pattern = 0;   // LOCALE_ICURRENCY: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  int negative_currency_pattern = 0;   // LOCALE_INEGCURR: 0 "($1)" ... 15 "(1 $)"
  std::string thousands_separator = ",";
  std::string decimal_separator = ".";
  int currency_decimals = 0;           // LOCALE_ICURRDIGITS
  std::string date_separator = "/";
  std::string time_separator = ":";
  // Abbreviated month names as Windows gives them (LOCALE_SABBREVMONTHNAME,
  // not the genitive forms; ICU's stand-alone abbreviations), January first.
  std::array<std::string, 12> month_abbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Date-time format strings in the classic notation of the formatter
  // (report/value_format.h): "/" and ":" stand for the separators above,
  // "m" is the month and "n" the minutes.
  std::string short_date_format = "dd/mm/yyyy";
  std::string long_time_format = "hh:nn:ss";
  std::string am_designator = "AM";
  std::string pm_designator = "PM";
};

// The Windows currency patterns as templates: "$" is the currency symbol, "1"
// the number. Numbers out of range give pattern 0.
std::string_view positive_currency_form(int pattern) noexcept;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
std::string_view negative_currency_form(int pattern) noexcept;  // 0 "($1)", 1 "-$1", ... 15 "(1 $)"

// The Windows currency pattern numbers that an ICU currency pattern such as
// "¤#,##0.00" or "#,##0.00 ¤;(#,##0.00 ¤)" stands for. Nothing when a half of
// the pattern has no Windows equivalent.
struct CurrencyPatterns {
  std::optional<int> positive;
  std::optional<int> negative;
};
// Only in the ICU build: Windows gives the pattern numbers themselves.
CurrencyPatterns currency_patterns_from_icu(std::string_view icu_pattern_utf8);

// Settings of the named locale ("es_MX"; on Windows "es-MX" as well); "C",
// "POSIX", an empty name or a locale the system has no data for give those of
// es_MX. An item the system cannot give keeps the default of RegionalSettings.
RegionalSettings regional_settings_for(std::string_view locale_name);

// The host's settings, read once on first use: on Linux from the locale the
// settings name (host_locale_name), on Windows from NIMBRA_LOCALE, else the
// user's regional settings.
const RegionalSettings& host_regional_settings();

}  // namespace nimbra::platform
