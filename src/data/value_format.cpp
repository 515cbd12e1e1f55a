#include "data/value_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/ascii.h"
#include "data/decimal_digits.h"
#include "data/format_scanner.h"

namespace nimbra::data {
namespace {

using platform::RegionalSettings;

using platform::ascii_lower;

void append_number(std::string& out, int value, int width) {
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
}

// The length of the longest end of `text` that begins `next`.
std::size_t shared_length(std::string_view text, std::string_view next) {
  for (std::size_t n = std::min(text.size(), next.size()); n > 0; --n)
    if (text.substr(text.size() - n) == next.substr(0, n)) return n;
  return 0;
}

// True when the format holds an am/pm specifier outside quotes.
bool uses_twelve_hour_clock(std::string_view format) {
  for (FormatScanner in(format); !in.at_end();) {
    if (in.literal()) continue;
    const std::string_view rest = format.substr(in.position());
    if (platform::ascii_istarts_with(rest, "ampm") || platform::ascii_istarts_with(rest, "am/pm") ||
        platform::ascii_istarts_with(rest, "a/p"))
      return true;
    in.advance();
  }
  return false;
}

void format_into(std::string& out, std::string_view format, DateTime value, const RegionalSettings& s, int depth) {
  const CivilDate date = civil_date(value);
  const TimeOfDay time = time_of_day(value);
  const bool twelve_hour = uses_twelve_hour_clock(format);
  FormatScanner in(format);
  while (!in.at_end()) {
    if (const auto literal = in.literal()) {
      out.append(*literal);
      continue;
    }
    const std::size_t i = in.position();
    const char c = in.current();
    const char l = ascii_lower(c);
    std::size_t run = 1;
    while (i + run < format.size() && ascii_lower(format[i + run]) == l) ++run;
    switch (l) {
      case 'c':
        if (depth == 0) {
          format_into(out, s.short_date_format, value, s, 1);
          if (value.millisecond != 0) {
            out.push_back(' ');
            format_into(out, s.long_time_format, value, s, 1);
          }
        }
        in.advance();
        continue;
      case 'd':
        if (run == 5 && depth == 0) {
          format_into(out, s.short_date_format, value, s, 1);
        } else {
          append_number(out, date.day, run == 1 ? 1 : 2);
        }
        in.advance(run);
        continue;
      case 'm':
        if (run >= 3) {
          const std::string& name = s.month_abbreviations[static_cast<std::size_t>(date.month - 1)];
          out += name;
          if (i + run < format.size() && format[i + run] == '/') {
            // A name that ends the way the separator begins ("janv." before
            // ".") shares those characters with it rather than doubling them.
            out += std::string_view(s.date_separator).substr(shared_length(name, s.date_separator));
            in.advance();
          }
        } else {
          append_number(out, date.month, static_cast<int>(run));
        }
        in.advance(run);
        continue;
      case 'y':
        if (run <= 2) {
          append_number(out, date.year % 100, 2);
        } else {
          append_number(out, date.year, 4);
        }
        in.advance(run);
        continue;
      case 'h': {
        int hour = time.hour;
        if (twelve_hour) {
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        append_number(out, hour, run == 1 ? 1 : 2);
        in.advance(run);
        continue;
      }
      case 'n':
        append_number(out, time.minute, run == 1 ? 1 : 2);
        in.advance(run);
        continue;
      case 's':
        append_number(out, time.second, run == 1 ? 1 : 2);
        in.advance(run);
        continue;
      case 'z':
        append_number(out, time.millisecond, run >= 3 ? 3 : 1);
        in.advance(run);
        continue;
      case 't':
        if (depth == 0) format_into(out, s.long_time_format, value, s, 1);
        in.advance(run);
        continue;
      case 'a':
        if (platform::ascii_istarts_with(format.substr(i), "ampm")) {
          out += time.hour < 12 ? s.am_designator : s.pm_designator;
          in.advance(4);
        } else if (platform::ascii_istarts_with(format.substr(i), "am/pm")) {
          // Keeps the letter case of the format: "am/pm", "AM/PM".
          out.append(format.substr(time.hour < 12 ? i : i + 3, 2));
          in.advance(5);
        } else if (platform::ascii_istarts_with(format.substr(i), "a/p")) {
          out.push_back(format[time.hour < 12 ? i : i + 2]);
          in.advance(3);
        } else {
          out.push_back(c);
          in.advance();
        }
        continue;
      case '/':
        out += s.date_separator;
        in.advance();
        continue;
      case ':':
        out += s.time_separator;
        in.advance();
        continue;
      default:
        out.push_back(c);
        in.advance();
        continue;
    }
  }
}

// The integer digits grouped by thousands and the fraction's digits after the
// decimal separator (none when empty), placed by the currency pattern.
std::string money_text(std::string_view integer, std::string_view fraction, bool negative,
                       const RegionalSettings& s) {
  std::string number;
  number.reserve(integer.size() + integer.size() / 3 * s.thousands_separator.size() + s.decimal_separator.size() +
                 fraction.size());
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) number += s.thousands_separator;
    number.push_back(integer[i]);
  }
  if (!fraction.empty()) {
    number += s.decimal_separator;
    number += fraction;
  }
  const std::string_view form = negative ? platform::negative_currency_form(s.negative_currency_pattern)
                                         : platform::positive_currency_form(s.positive_currency_pattern);
  std::string out;
  out.reserve(form.size() + number.size() + s.currency_symbol.size());
  for (char c : form) {
    if (c == '$') {
      out += s.currency_symbol;
    } else if (c == '1') {
      out += number;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string format_money(const DecimalDigits& amount, const RegionalSettings& s) {
  const int decimals = std::clamp(s.currency_decimals, 0, 18);
  // Any amount the caller can hold has far fewer than 400 integer digits.
  std::string digits = round_half_even(amount, decimals, 400).value_or("0");
  const bool zero = digits == "0";
  if (digits.size() <= static_cast<std::size_t>(decimals))
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  const auto split = digits.size() - static_cast<std::size_t>(decimals);
  const std::string_view all(digits);
  return money_text(all.substr(0, split), all.substr(split), amount.negative && !zero, s);
}

}  // namespace

std::string format_date_time(std::string_view format, DateTime value, const RegionalSettings& settings) {
  std::string out;
  format_into(out, format, value, settings, 0);
  return out;
}

std::string format_currency(Currency amount, const RegionalSettings& settings) {
  // The amount's four decimals rounded (half to even) in integer arithmetic
  // to the currency's digits, zeros appended past the fourth.
  constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000};
  constexpr int kScaleDigits = 4;
  const int decimals = std::clamp(settings.currency_decimals, 0, 18);
  const bool negative = amount.scaled < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(amount.scaled) : static_cast<std::uint64_t>(amount.scaled);
  const int kept = std::min(decimals, kScaleDigits);
  std::uint64_t units = magnitude;
  if (kept < kScaleDigits) {
    const std::uint64_t divisor = kPowersOfTen[kScaleDigits - kept];
    units = magnitude / divisor;
    const std::uint64_t rest = magnitude % divisor;
    if (rest > divisor / 2 || (rest == divisor / 2 && (units & 1) != 0)) ++units;
  }
  // At least one integer digit.
  char digits[48];
  char* const end = digits + sizeof digits;
  char* p = end;
  int written = 0;
  do {
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
    ++written;
  } while (units != 0 || written <= kept);
  const std::string_view all(p, static_cast<std::size_t>(end - p));
  const std::string_view integer = all.substr(0, all.size() - static_cast<std::size_t>(kept));
  std::string_view fraction = all.substr(integer.size());
  const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string_view::npos;
  if (decimals <= kScaleDigits) return money_text(integer, fraction, negative && !zero, settings);
  std::string longer(fraction);
  longer.append(static_cast<std::size_t>(decimals - kScaleDigits), '0');
  return money_text(integer, longer, negative && !zero, settings);
}

std::string format_currency_reference(Currency amount, const RegionalSettings& settings) {
  const bool negative = amount.scaled < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(amount.scaled) : static_cast<std::uint64_t>(amount.scaled);
  std::string digits = std::to_string(magnitude);
  const auto point = static_cast<long>(digits.size()) - 4;
  return format_money(make_decimal_digits(negative, std::move(digits), point), settings);
}

std::string format_currency(double amount, const RegionalSettings& settings) {
  return format_money(decimal_digits_of(amount, float_precision), settings);
}

std::string format_float_general(double value, int precision, const RegionalSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, 17);
  const DecimalDigits d = decimal_digits_of(value, precision);
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  const long exponent = d.point - 1;  // of the first digit
  if (exponent >= precision || exponent < -5) {
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      out += settings.decimal_separator;
      out.append(d.digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (d.point <= 0) {
    out += '0';
    out += settings.decimal_separator;
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
    return out;
  }
  const auto point = static_cast<std::size_t>(d.point);
  if (d.digits.size() <= point) {
    out += d.digits;
    out.append(point - d.digits.size(), '0');
    return out;
  }
  out.append(d.digits, 0, point);
  out += settings.decimal_separator;
  out.append(d.digits, point, std::string::npos);
  return out;
}

}  // namespace nimbra::data
