// Small helpers to write data packets by hand in tests.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/regional_settings.h"

namespace nimbra::data::testing {

// A packet with one FIELD per entry of `fields` (the attributes of the FIELD
// element, e.g. R"(attrname="a" fieldtype="i4")") and one ROW per entry of
// `rows` (the attributes of the ROW element).
inline std::string make_packet(std::initializer_list<std::string> fields, std::initializer_list<std::string> rows) {
  std::string text = R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)";
  for (const auto& field : fields) text += "<FIELD " + field + "/>";
  text += R"(</FIELDS><PARAMS/></METADATA><ROWDATA>)";
  for (const auto& row : rows) text += "<ROW " + row + "/>";
  text += "</ROWDATA></DATAPACKET>";
  return text;
}

// Regional settings written out by hand, so that what the formatting and
// parsing tests expect does not hang on the locale data of the system they run
// on (ICU's and Windows' differ in details). The values are those ICU 72 gives
// for the locale; any other name gives es_MX's.
inline platform::RegionalSettings fixed_settings(std::string_view locale) {
  platform::RegionalSettings s;
  s.time_separator = ":";
  s.long_time_format = "hh:nn:ss";
  s.short_date_format = "dd/mm/yyyy";
  s.currency_decimals = 2;
  if (locale == "de_DE") {
    s.locale_name = "de_DE";
    s.currency_symbol = "\xE2\x82\xAC";
    s.positive_currency_pattern = 3;
    s.negative_currency_pattern = 8;
    s.thousands_separator = ".";
    s.decimal_separator = ",";
    s.date_separator = ".";
    s.month_abbreviations = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                             "Jul", "Aug", "Sep",         "Okt", "Nov", "Dez"};
  } else if (locale == "en_US") {
    s.locale_name = "en_US";
    s.currency_symbol = "$";
    s.negative_currency_pattern = 1;
    s.short_date_format = "m/d/yyyy";
    s.long_time_format = "h:nn:ss ampm";
  } else if (locale == "fr_FR") {
    s.locale_name = "fr_FR";
    s.currency_symbol = "\xE2\x82\xAC";
    s.positive_currency_pattern = 3;
    s.negative_currency_pattern = 8;
    s.thousands_separator = "\xE2\x80\xAF";
    s.decimal_separator = ",";
    s.month_abbreviations = {"janv.", "f\xC3\xA9vr.", "mars",  "avr.", "mai",  "juin",
                             "juil.", "ao\xC3\xBBt",  "sept.", "oct.", "nov.", "d\xC3\xA9" "c."};
  } else if (locale == "ja_JP") {
    s.locale_name = "ja_JP";
    s.currency_symbol = "\xEF\xBF\xA5";
    s.negative_currency_pattern = 1;
    s.currency_decimals = 0;
    for (std::size_t m = 0; m < 12; ++m) s.month_abbreviations[m] = std::to_string(m + 1) + "\xE6\x9C\x88";
    s.short_date_format = "yyyy/mm/dd";
    s.long_time_format = "h:nn:ss";
    s.am_designator = "\xE5\x8D\x88\xE5\x89\x8D";
    s.pm_designator = "\xE5\x8D\x88\xE5\xBE\x8C";
  } else {
    s.locale_name = "es_MX";
    s.currency_symbol = "$";
    s.negative_currency_pattern = 1;
    s.month_abbreviations = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"};
    s.am_designator = "a.\xC2\xA0m.";
    s.pm_designator = "p.\xC2\xA0m.";
  }
  return s;
}

// The fixed settings of a locale, alive for the whole test program (data sets
// keep a reference).
inline const platform::RegionalSettings& settings_of(const char* locale) {
  static const platform::RegionalSettings all[] = {fixed_settings("es_MX"), fixed_settings("de_DE"),
                                                   fixed_settings("en_US"), fixed_settings("fr_FR"),
                                                   fixed_settings("ja_JP")};
  for (const auto& s : all) {
    if (s.locale_name == locale) return s;
  }
  return all[0];
}

}  // namespace nimbra::data::testing
