// Values read from text: numbers with a given decimal separator, and dates and
// times in the host's short date and long time formats.
#pragma once

#include <optional>
#include <string_view>

#include "platform/regional_settings.h"
#include "data/currency.h"
#include "data/date_time.h"

namespace nimbra::data {

// Decimal notation: optional spaces, optional sign, digits with at most one
// decimal separator (at least one digit in all), optional exponent ("e" or "E",
// optional sign, digits), optional spaces. No grouping, no currency symbol, no
// "NaN" or "Inf". Nothing for other text or a value out of range.
std::optional<double> parse_double_text(std::string_view text, std::string_view decimal_separator);
std::optional<float> parse_single_text(std::string_view text, std::string_view decimal_separator);
// Exact: the decimal value rounded half to even to four decimal places.
std::optional<Currency> parse_currency_text(std::string_view text, std::string_view decimal_separator);

// A date and/or time as the host writes it: the date's fields in the order of
// the short date format, split by the date separator (a date without year is
// in the current year; a year of one or two digits falls within 50 years of
// the current year), then the time split by the time separator (hours and
// minutes, optional seconds, optional milliseconds after the decimal
// separator, optional am/pm designator). A time alone is on the zero date.
std::optional<DateTime> parse_date_time_text(std::string_view text, const platform::RegionalSettings& settings);

}  // namespace nimbra::data
