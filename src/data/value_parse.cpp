#include "data/value_parse.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "platform/ascii.h"
#include "data/decimal_digits.h"
#include "data/format_scanner.h"

namespace nimbra::data {
namespace {

using platform::RegionalSettings;

// A number in decimal notation, split into its parts.
struct NumberText {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
  long exponent = 0;
};

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<NumberText> split_number(std::string_view text, std::string_view decimal_separator) {
  text = trim_spaces(text);
  NumberText number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  while (i < text.size() && is_digit(text[i])) number.integer_digits.push_back(text[i++]);
  if (!decimal_separator.empty() && text.substr(i, decimal_separator.size()) == decimal_separator) {
    i += decimal_separator.size();
    while (i < text.size() && is_digit(text[i])) number.fraction_digits.push_back(text[i++]);
  }
  if (number.integer_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    if (i == text.size() || !is_digit(text[i])) return std::nullopt;
    long exponent = 0;
    while (i < text.size() && is_digit(text[i])) {
      // Saturates: anything this large is out of range either way.
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    number.exponent = negative_exponent ? -exponent : exponent;
  }
  if (i != text.size()) return std::nullopt;
  return number;
}

// "[-]digits.digitsEexp", the form std::from_chars reads.
std::string plain_form(const NumberText& number) {
  std::string out = number.negative ? "-" : "";
  out += number.integer_digits.empty() ? "0" : number.integer_digits;
  if (!number.fraction_digits.empty()) {
    out += '.';
    out += number.fraction_digits;
  }
  if (number.exponent != 0) {
    out += 'e';
    out += std::to_string(number.exponent);
  }
  return out;
}

template <typename T>
std::optional<T> parse_floating(std::string_view text, std::string_view decimal_separator) {
  const auto number = split_number(text, decimal_separator);
  if (!number) return std::nullopt;
  const std::string plain = plain_form(*number);
  T value{};
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero, overflow fails.
    const DecimalDigits digits = make_decimal_digits(number->negative,
                                                     number->integer_digits + number->fraction_digits,
                                                     static_cast<long>(number->integer_digits.size()) + number->exponent);
    if (digits.digits.empty() || digits.point < 0) return number->negative ? -T{0} : T{0};
    return std::nullopt;
  }
  if (ec != std::errc{} || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------------------
// Dates and times

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skip_spaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  bool at_end() const { return pos_ == text_.size(); }
  std::size_t position() const { return pos_; }
  void reset(std::size_t position) { pos_ = position; }

  // Up to nine digits; `count` is how many were written.
  std::optional<int> number(int& count) {
    count = 0;
    int value = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      if (count == 9) return std::nullopt;
      value = value * 10 + (text_[pos_++] - '0');
      ++count;
    }
    if (count == 0) return std::nullopt;
    return value;
  }

  bool literal(std::string_view word) {
    if (word.empty() || text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool literal_ignoring_case(std::string_view word) {
    if (word.empty() || !platform::ascii_iequals(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

DateOrder date_order(std::string_view format) {
  for (FormatScanner in(format); !in.at_end();) {
    if (in.literal()) continue;
    switch (platform::ascii_lower(in.current())) {
      case 'd':
        return DateOrder::DayMonthYear;
      case 'm':
        return DateOrder::MonthDayYear;
      case 'y':
        return DateOrder::YearMonthDay;
      default:
        in.advance();
        break;
    }
  }
  return DateOrder::DayMonthYear;
}

int current_year() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

int expand_year(int year, int digits) {
  if (digits > 2) return year;
  const int threshold = current_year() - 50;
  int expanded = threshold / 100 * 100 + year;
  if (expanded < threshold) expanded += 100;
  return expanded;
}

std::optional<CivilDate> scan_date(Scanner& in, const RegionalSettings& s) {
  int values[3] = {};
  int digits[3] = {};
  int count = 0;
  for (; count < 3; ++count) {
    if (count > 0 && !in.literal(s.date_separator)) break;
    auto value = in.number(digits[count]);
    if (!value) return std::nullopt;
    values[count] = *value;
  }
  if (count < 2) return std::nullopt;
  const DateOrder order = date_order(s.short_date_format);
  CivilDate date;
  if (count == 2) {
    date.year = current_year();
    if (order == DateOrder::DayMonthYear) {
      date.day = values[0];
      date.month = values[1];
    } else {
      date.month = values[0];
      date.day = values[1];
    }
    return date;
  }
  switch (order) {
    case DateOrder::DayMonthYear:
      date = {expand_year(values[2], digits[2]), values[1], values[0]};
      break;
    case DateOrder::MonthDayYear:
      date = {expand_year(values[2], digits[2]), values[0], values[1]};
      break;
    case DateOrder::YearMonthDay:
      date = {expand_year(values[0], digits[0]), values[1], values[2]};
      break;
  }
  return date;
}

// 0 for am, 1 for pm, nothing when the text has no designator here.
std::optional<int> scan_designator(Scanner& in, const RegionalSettings& s) {
  if (in.literal_ignoring_case(s.am_designator)) return 0;
  if (in.literal_ignoring_case(s.pm_designator)) return 1;
  if (in.literal_ignoring_case("AM")) return 0;
  if (in.literal_ignoring_case("PM")) return 1;
  if (in.literal_ignoring_case("A")) return 0;
  if (in.literal_ignoring_case("P")) return 1;
  return std::nullopt;
}

std::optional<TimeOfDay> scan_time(Scanner& in, const RegionalSettings& s) {
  TimeOfDay time;
  int digits = 0;
  auto hour = in.number(digits);
  if (!hour) return std::nullopt;
  time.hour = *hour;
  bool minutes = false;
  if (in.literal(s.time_separator)) {
    auto minute = in.number(digits);
    if (!minute) return std::nullopt;
    time.minute = *minute;
    minutes = true;
    if (in.literal(s.time_separator)) {
      auto second = in.number(digits);
      if (!second) return std::nullopt;
      time.second = *second;
      if (in.literal(s.decimal_separator)) {
        auto millisecond = in.number(digits);
        if (!millisecond) return std::nullopt;
        time.millisecond = *millisecond;
      }
    }
  }
  in.skip_spaces();
  const auto designator = scan_designator(in, s);
  if (designator) {
    if (time.hour < 1 || time.hour > 12) return std::nullopt;
    time.hour = time.hour % 12 + *designator * 12;
  } else if (!minutes) {
    return std::nullopt;
  }
  return time;
}

}  // namespace

std::optional<double> parse_double_text(std::string_view text, std::string_view decimal_separator) {
  return parse_floating<double>(text, decimal_separator);
}

std::optional<float> parse_single_text(std::string_view text, std::string_view decimal_separator) {
  return parse_floating<float>(text, decimal_separator);
}

std::optional<Currency> parse_currency_text(std::string_view text, std::string_view decimal_separator) {
  const auto number = split_number(text, decimal_separator);
  if (!number) return std::nullopt;
  const DecimalDigits digits =
      make_decimal_digits(number->negative, number->integer_digits + number->fraction_digits,
                          static_cast<long>(number->integer_digits.size()) + number->exponent);
  const auto scaled = round_half_even(digits, 4, 19);
  if (!scaled) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(scaled->data(), scaled->data() + scaled->size(), magnitude);
  if (ec != std::errc{} || magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  const auto value = static_cast<std::int64_t>(magnitude);
  return Currency{digits.negative ? -value : value};
}

std::optional<DateTime> parse_date_time_text(std::string_view text, const RegionalSettings& settings) {
  Scanner in(text);
  in.skip_spaces();
  const std::size_t start = in.position();
  std::optional<CivilDate> date = scan_date(in, settings);
  std::optional<TimeOfDay> time;
  if (date) {
    in.skip_spaces();
    if (!in.at_end()) {
      time = scan_time(in, settings);
      if (!time) return std::nullopt;
    }
  } else {
    in.reset(start);
    time = scan_time(in, settings);
    if (!time) return std::nullopt;
  }
  in.skip_spaces();
  if (!in.at_end()) return std::nullopt;
  if (!date) return make_time(*time);
  return make_date_time(*date, time.value_or(TimeOfDay{}));
}

}  // namespace nimbra::data
