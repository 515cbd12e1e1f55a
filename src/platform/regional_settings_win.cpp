#include "platform/regional_settings.h"

#include <windows.h>

#include <optional>

#include "platform/ascii.h"
#include "platform/code_page.h"
#include "platform/date_pattern.h"
#include "platform/settings.h"

namespace nimbra::platform {
namespace {

constexpr wchar_t fallback_locale[] = L"es-MX";

std::string to_utf8(const std::wstring& text) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A text item of the locale; nothing when Windows has none or it is empty.
std::optional<std::wstring> text_item(const wchar_t* locale, LCTYPE item) {
  int size = GetLocaleInfoEx(locale, item, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring value(static_cast<std::size_t>(size), L'\0');
  size = GetLocaleInfoEx(locale, item, value.data(), size);
  if (size <= 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size - 1));  // without the terminating NUL
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<int> number_item(const wchar_t* locale, LCTYPE item) {
  DWORD value = 0;
  if (GetLocaleInfoEx(locale, item | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&value),
                      sizeof value / sizeof(wchar_t)) <= 0)
    return std::nullopt;
  return static_cast<int>(value);
}

void set_text(const wchar_t* locale, LCTYPE item, std::string& target) {
  if (const auto value = text_item(locale, item)) target = to_utf8(*value);
}

void set_number(const wchar_t* locale, LCTYPE item, int highest, int& target) {
  const auto value = number_item(locale, item);
  if (value && *value >= 0 && *value <= highest) target = *value;
}

// ---------------------------------------------------------------------------
// Format pictures

bool is_picture_field(char16_t c) {
  switch (c) {
    case u'd':
    case u'M':
    case u'y':
    case u'g':
    case u'h':
    case u'H':
    case u'm':
    case u's':
    case u't':
      return true;
    default:
      return false;
  }
}

// The classic form of a picture field, or nothing for the weekday name and
// the era, which the formatter has no equivalent for. As in the ICU build the
// 12-hour clock follows from "ampm".
std::optional<std::string> classic_picture_field(char16_t field, std::size_t count) {
  switch (field) {
    case u'd':
      if (count > 2) return std::nullopt;
      return count == 1 ? "d" : "dd";
    case u'M':
      return count == 1 ? "m" : count == 2 ? "mm" : "mmm";
    case u'y':
      // Always four digits, as in the ICU build.
      return "yyyy";
    case u'h':
    case u'H':
      return count == 1 ? "h" : "hh";
    case u'm':
      return count == 1 ? "n" : "nn";
    case u's':
      return count == 1 ? "s" : "ss";
    case u't':
      return "ampm";
    default:
      return std::nullopt;
  }
}

constexpr PatternNotation picture_notation{is_picture_field, classic_picture_field};

// The picture converted; its separator, else the separator item, becomes the
// settings' separator.
void set_format(const wchar_t* locale, LCTYPE picture_item, LCTYPE separator_item, char separator_mark,
                std::string& format, std::string& separator) {
  if (const auto picture = text_item(locale, picture_item)) {
    const auto converted = classic_date_pattern(
        std::u16string_view(reinterpret_cast<const char16_t*>(picture->data()), picture->size()), separator_mark,
        picture_notation);
    if (!converted.format.empty()) format = converted.format;
    if (!converted.separator.empty()) {
      separator = converted.separator;
      return;
    }
  }
  set_text(locale, separator_item, separator);
}

// ---------------------------------------------------------------------------
// Locale lookup

bool is_c_locale(std::string_view name) { return ascii_iequals(name, "C") || ascii_iequals(name, "POSIX"); }

// The Windows name ("es-MX") of a name in either spelling; es-MX when Windows
// does not know it.
std::wstring windows_locale_name(std::string_view name) {
  std::string windows(name.substr(0, name.find_first_of(".@")));
  for (char& c : windows)
    if (c == '_') c = '-';
  // The empty name is the invariant locale to Windows, not the user's.
  if (windows.empty() || is_c_locale(windows)) return fallback_locale;
  const std::u16string utf16 = utf8_to_utf16(windows);
  std::wstring result(utf16.begin(), utf16.end());
  if (IsValidLocaleName(result.c_str()) == 0) return fallback_locale;
  return result;
}

RegionalSettings settings_of(const wchar_t* locale) {
  RegionalSettings s;
  if (const auto name = text_item(locale, LOCALE_SNAME)) {
    s.locale_name = to_utf8(*name);
    for (char& c : s.locale_name)
      if (c == '-') c = '_';
  }
  set_text(locale, LOCALE_SCURRENCY, s.currency_symbol);
  set_number(locale, LOCALE_ICURRENCY, 3, s.positive_currency_pattern);
  set_number(locale, LOCALE_INEGCURR, 15, s.negative_currency_pattern);
  set_text(locale, LOCALE_STHOUSAND, s.thousands_separator);
  set_text(locale, LOCALE_SDECIMAL, s.decimal_separator);
  set_number(locale, LOCALE_ICURRDIGITS, 9, s.currency_decimals);
  for (LCTYPE i = 0; i < 12; ++i) {
    // The plain names, not the genitive ones: those end in a period in
    // German ("Apr."), which the date separator "." would double.
    if (const auto name = text_item(locale, LOCALE_SABBREVMONTHNAME1 + i)) s.month_abbreviations[i] = to_utf8(*name);
  }
  set_format(locale, LOCALE_SSHORTDATE, LOCALE_SDATE, '/', s.short_date_format, s.date_separator);
  set_format(locale, LOCALE_STIMEFORMAT, LOCALE_STIME, ':', s.long_time_format, s.time_separator);
  set_text(locale, LOCALE_S1159, s.am_designator);
  set_text(locale, LOCALE_S2359, s.pm_designator);
  return s;
}

}  // namespace

RegionalSettings regional_settings_for(std::string_view locale_name) {
  const std::wstring name = windows_locale_name(locale_name);
  return settings_of(name.c_str());
}

const RegionalSettings& host_regional_settings() {
  static const RegionalSettings settings = [] {
    const auto& configured = locale_environment().nimbra_locale;
    if (configured && !configured->empty()) return regional_settings_for(*configured);
    return settings_of(LOCALE_NAME_USER_DEFAULT);
  }();
  return settings;
}

}  // namespace nimbra::platform
