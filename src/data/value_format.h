// Text forms of dates, amounts and floating-point values in the host's
// regional settings. Nothing here touches process-wide locale state: every
// function may run on many threads at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/regional_settings.h"
#include "data/currency.h"
#include "data/date_time.h"

namespace nimbra::data {

// The invoice's date format.
inline constexpr std::string_view invoice_date_time_format = "dd/mmm/yyyy hh:nn:ss";

// Significant digits of the general form of double-precision and currency
// values, and of single-precision columns shown with display precision 7.
inline constexpr int float_precision = 15;
inline constexpr int single_display_precision = 7;

// Formats a date-time with a classic format string. Letters are read without
// regard to case:
//   c       short date, then the long time unless the time is midnight
//   d dd    day; ddddd the short date
//   m mm    month; mmm (or longer) the abbreviated month name (a date
//           separator right after it is not doubled by a name that ends
//           with it: "03.janv.2010" where the separator is ".")
//   yy yyyy year, two or four digits
//   h hh    hour (12-hour clock when the format has ampm, am/pm or a/p)
//   n nn    minute;  s ss  second;  z zzz  millisecond
//   t tt    the long time
//   ampm    the host's am or pm designator; am/pm and a/p as written
//   /  :    the host's date and time separators
//   "..." '...'  literal text; any other character stands for itself
std::string format_date_time(std::string_view format, DateTime value, const platform::RegionalSettings& settings);

// The amount as money ("%m"): rounded half to even to the host's currency
// decimals, grouped by thousands, the currency symbol placed by the host's
// positive or negative currency pattern. An amount that rounds to zero is
// printed as positive.
std::string format_currency(Currency amount, const platform::RegionalSettings& settings);
// The same through the decimal-digit strings that format_currency(double)
// uses: what the integer arithmetic of format_currency must equal.
std::string format_currency_reference(Currency amount, const platform::RegionalSettings& settings);
// The same for a floating-point amount, taken with 15 significant digits first
// (the display form of a currency column).
std::string format_currency(double amount, const platform::RegionalSettings& settings);

// The general decimal form: at most `precision` significant digits, trailing
// zeros removed, the host's decimal separator, no grouping. Scientific form
// ("1.5E20", "1E-6") when the integer part has more than `precision` digits or
// the magnitude is below 0.00001.
std::string format_float_general(double value, int precision, const platform::RegionalSettings& settings);

}  // namespace nimbra::data
