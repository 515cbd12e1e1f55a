#include "data/date_time.h"

namespace nimbra::data {
namespace {

constexpr std::int64_t milliseconds_per_day = 86'400'000;
// Days from 1970-01-01 back to the zero date 1899-12-30.
constexpr std::int64_t zero_date_offset = 25'569;

bool is_leap(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) noexcept {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<DateTime> make_time(const TimeOfDay& t) noexcept {
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 ||
      t.millisecond < 0 || t.millisecond > 999)
    return std::nullopt;
  return DateTime{0, ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond};
}

std::optional<DateTime> make_date_time(const CivilDate& date, const TimeOfDay& time) noexcept {
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > days_in_month(date.year, date.month))
    return std::nullopt;
  auto value = make_time(time);
  if (!value) return std::nullopt;
  value->day = static_cast<std::int32_t>(days_from_civil(date.year, static_cast<unsigned>(date.month),
                                                         static_cast<unsigned>(date.day)) +
                                         zero_date_offset);
  return value;
}

CivilDate civil_date(DateTime value) noexcept {
  const std::int64_t z = static_cast<std::int64_t>(value.day) - zero_date_offset + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

TimeOfDay time_of_day(DateTime value) noexcept {
  const int ms = value.millisecond;
  return {ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

double classic_double(DateTime value) noexcept {
  const double fraction = static_cast<double>(value.millisecond) / static_cast<double>(milliseconds_per_day);
  return value.day < 0 ? static_cast<double>(value.day) - fraction : static_cast<double>(value.day) + fraction;
}

}  // namespace nimbra::data
