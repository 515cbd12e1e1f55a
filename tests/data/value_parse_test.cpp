/*
 * Checks how typed text becomes a double, a float, a Currency or a date-time. The number parsers
 * take the decimal separator as an argument, while the date-time parser takes whole regional
 * settings and finds the order of day, month and year in the short date format. Text that is not
 * accepted as a whole gives no value rather than the part read so far.
 */
#include "data/value_parse.h"

#include <gtest/gtest.h>

#include <chrono>

#include "packet_fixture.h"

namespace nimbra::data {
namespace {

using testing::settings_of;

TEST(ValueParse, DoubleText) {
  // Blanks are allowed around the number but not inside it. Underflow gives 0, as in 1e-999, but
  // overflow gives no value, and nan, inf and hex notation are refused.
  const std::pair<const char*, std::optional<double>> point[] = {
      {"1.5", 1.5},       {"-2e3", -2000.0}, {" 3 ", 3.0},       {"+.5", 0.5},   {"5.", 5.0},
      {"1E-2", 0.01},     {"1e-999", 0.0},   {"", std::nullopt}, {"-", std::nullopt},
      {".", std::nullopt}, {"e5", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt},
      {"1,5", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt},
      {"1e999", std::nullopt}, {"1 000", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& [text, value] : point) EXPECT_EQ(parse_double_text(text, "."), value) << text;
  EXPECT_EQ(parse_double_text("1,5", ","), 1.5);
  EXPECT_EQ(parse_double_text("1.5", ","), std::nullopt);
  EXPECT_EQ(parse_double_text("1\xD9\xAB" "5", "\xD9\xAB"), 1.5);  // a multi-byte separator
  EXPECT_EQ(parse_single_text("0.1", "."), 0.1f);
  // 1e39 fits a double but lies beyond the largest float, about 3.4e38.
  EXPECT_EQ(parse_single_text("1e39", "."), std::nullopt);
}

TEST(ValueParse, CurrencyTextIsExactAndRoundsHalfToEven) {
  // Scaling by 10,000 makes 1.23455 into 12345.5, which goes to the even 12346, and 1.23445 into
  // 12344.5, which goes to 12344. The far digit in 1.234450001 breaks the tie upwards to 12345, so
  // it must not be dropped before rounding.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"1.23455", 12'346},
      {"1.23445", 12'344},
      {"1.234450001", 12'345},
      {"-0.00005", 0},
      {"0.00015", 2},
      {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
      {"-922337203685477.5807", -std::numeric_limits<std::int64_t>::max()},
      {"922337203685477.5808", std::nullopt},
      {"1e15", std::nullopt},
      {"12.5e-1", 12'500},
      {"0.000000000000000000000000001", 0},
      {"1e-100000000", 0},
      {"1e100000000", std::nullopt},
      {"$5", std::nullopt},
      {"1,000.00", std::nullopt},
  };
  for (const auto& [text, scaled] : cases) {
    const auto value = parse_currency_text(text, ".");
    EXPECT_EQ(value ? std::optional<std::int64_t>(value->scaled) : std::nullopt, scaled) << text;
  }
}

TEST(ValueParse, DateTimeTextInTheHostFormats) {
  const auto expected = make_date_time({2010, 4, 3}, {14, 38, 24, 0});
  const auto date_only = make_date_time({2010, 4, 3});
  struct Case {
    const char* locale;
    const char* text;
    std::optional<DateTime> value;
  };
  // Digits after the seconds count milliseconds, so 24.5 is 24 seconds and 5 ms. AM and PM are
  // accepted besides the locale's own designators, but not with hour 13. A lone 14 is neither a
  // date nor a time.
  const Case cases[] = {
      {"es_MX", "03/04/2010 14:38:24", expected},
      {"es_MX", "  3/4/2010   14:38:24 ", expected},
      {"es_MX", "03/04/2010", date_only},
      {"es_MX", "03/04/10", date_only},
      {"es_MX", "03/04/2010 2:38:24 p.\xC2\xA0m.", expected},  // ICU's designator for es_MX
      {"es_MX", "03/04/2010 2:38:24 PM", expected},
      {"es_MX", "03/04/2010 14:38:24.5", make_date_time({2010, 4, 3}, {14, 38, 24, 5})},
      {"es_MX", "14:38", make_time({14, 38, 0, 0})},
      {"es_MX", "12:00 AM", make_time({0, 0, 0, 0})},
      {"es_MX", "31/02/2010", std::nullopt},
      {"es_MX", "03-04-2010", std::nullopt},
      {"es_MX", "03/04/2010 25:00", std::nullopt},
      {"es_MX", "03/04/2010 13:00 PM", std::nullopt},
      {"es_MX", "03/04/2010 x", std::nullopt},
      {"es_MX", "14", std::nullopt},
      {"es_MX", "", std::nullopt},
      {"es_MX", "hoy", std::nullopt},
      {"en_US", "4/3/2010 2:38:24 PM", expected},
      {"de_DE", "03.04.2010 14:38:24", expected},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date_time_text(c.text, settings_of(c.locale)), c.value) << c.text;

  const auto& ja = settings_of("ja_JP");
  EXPECT_EQ(parse_date_time_text("2010/04/03", ja), date_only);
}

TEST(ValueParse, DateOrderSkipsQuotedLetters) {
  struct Case {
    const char* short_date_format;
    const char* text;
    CivilDate date;
  };
  // 03/04/2010 is 4 March or 3 April depending on which unquoted letter comes first.
  const Case cases[] = {
      {"'d' yyyy/mm/dd", "2010/04/03", {2010, 4, 3}},   // year first: the quoted d is text
      {"\"dd\" mm/dd/yyyy", "03/04/2010", {2010, 3, 4}},
      {"YYYY/MM/DD", "2010/04/03", {2010, 4, 3}},       // letters in either case
      {"'yyyy/mm/dd", "03/04/2010", {2010, 4, 3}},      // an open quote hides every letter: day first
  };
  platform::RegionalSettings s = settings_of("es_MX");
  for (const auto& c : cases) {
    s.short_date_format = c.short_date_format;
    EXPECT_EQ(parse_date_time_text(c.text, s), make_date_time(c.date)) << c.short_date_format;
  }
}

TEST(ValueParse, DateWithoutYearIsInTheCurrentYear) {
  // The expected year is taken from the clock, as the parser fills in the missing one from today.
  const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  const auto value = parse_date_time_text("03/04", settings_of("es_MX"));
  ASSERT_TRUE(value);
  EXPECT_EQ(civil_date(*value).year, static_cast<int>(today.year()));
}

}  // namespace
}  // namespace nimbra::data
