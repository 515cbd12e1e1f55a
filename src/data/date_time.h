// A date and time of day, exact to the millisecond, counted as the classic
// date-time value is: days since 30 December 1899 and the time within the day.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace nimbra::data {

struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

struct DateTime {
  std::int32_t day = 0;          // days since 1899-12-30 (negative before it)
  std::int32_t millisecond = 0;  // within the day, 0 to 86 399 999

  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// The zero date-time: 30 December 1899, 00:00:00.
inline constexpr DateTime zero_date_time{};

// Nothing unless the date is a real one of the years 1 to 9999 and the time is
// within the day.
std::optional<DateTime> make_date_time(const CivilDate& date, const TimeOfDay& time = {}) noexcept;
std::optional<DateTime> make_time(const TimeOfDay& time) noexcept;

CivilDate civil_date(DateTime value) noexcept;
TimeOfDay time_of_day(DateTime value) noexcept;

// The classic floating-point form: whole days plus the fraction of the day;
// before the zero date the fraction is subtracted (-1.25 is 29 December 1899,
// 06:00).
double classic_double(DateTime value) noexcept;

}  // namespace nimbra::data
