#include "data/value_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "packet_fixture.h"

namespace nimbra::data {
namespace {

using platform::RegionalSettings;
using testing::settings_of;

DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return *make_date_time({y, mo, d}, {h, mi, s, ms});
}

TEST(ValueFormat, InvoiceDateTimeFormat) {
  const auto& es = settings_of("es_MX");
  EXPECT_EQ(format_date_time(invoice_date_time_format, at(2010, 4, 3, 14, 38, 24), es), "03/abr/2010 14:38:24");
  EXPECT_EQ(format_date_time(invoice_date_time_format, at(2010, 9, 1, 9, 5, 7), es), "01/sept/2010 09:05:07");
  EXPECT_EQ(format_date_time(invoice_date_time_format, zero_date_time, es), "30/dic/1899 00:00:00");
  // The host's separators and month names, and the 24-hour clock even where
  // the host's own time format has am/pm.
  EXPECT_EQ(format_date_time(invoice_date_time_format, at(2010, 3, 3, 23, 59, 59), settings_of("de_DE")),
            "03.M\xC3\xA4r.2010 23:59:59");
  EXPECT_EQ(format_date_time(invoice_date_time_format, at(2010, 4, 3, 14, 38, 24), settings_of("en_US")),
            "03/Apr/2010 14:38:24");
}

TEST(ValueFormat, MonthNameEndingLikeTheDateSeparatorDoesNotDoubleIt) {
  RegionalSettings s = settings_of("de_DE");
  s.month_abbreviations[3] = "Apr.";
  const DateTime april = at(2010, 4, 3, 14, 38, 24);
  EXPECT_EQ(format_date_time(invoice_date_time_format, april, s), "03.Apr.2010 14:38:24");
  EXPECT_EQ(format_date_time("mmm/mmm", april, s), "Apr.Apr.");
  EXPECT_EQ(format_date_time("mmm'.'yyyy", april, s), "Apr..2010");  // literal text is as written
  EXPECT_EQ(format_date_time(invoice_date_time_format, at(2010, 5, 3), s), "03.Mai.2010 00:00:00");
  s.date_separator = ". ";  // the part they share is printed once
  EXPECT_EQ(format_date_time("dd/mmm/yyyy", april, s), "03. Apr. 2010");
  s.date_separator = "-";
  EXPECT_EQ(format_date_time("dd/mmm/yyyy", april, s), "03-Apr.-2010");
}

TEST(ValueFormat, DateTimeFormatTokens) {
  RegionalSettings s;
  s.date_separator = "-";
  s.time_separator = ".";
  s.short_date_format = "yyyy/mm/dd";
  s.long_time_format = "h:nn:ss ampm";
  const DateTime value = at(2009, 1, 5, 0, 7, 3, 42);
  const std::pair<const char*, const char*> cases[] = {
      {"d/m/yy", "5-1-09"},
      {"DD/MM/YYYY", "05-01-2009"},
      {"mmm", "Jan"},
      {"h:n:s.zzz", "0.7.3.042"},
      {"hh:nn am/pm", "12.07 am"},
      {"h AM/PM", "12 AM"},
      {"h a/p", "12 a"},
      {"c", "2009-01-05 12.07.03 AM"},
      {"ddddd", "2009-01-05"},
      {"tt", "12.07.03 AM"},
      {"\"d\" 'm' x", "d m x"},
  };
  for (const auto& [format, expected] : cases) EXPECT_EQ(format_date_time(format, value, s), expected) << format;
  EXPECT_EQ(format_date_time("c", at(2009, 1, 5), s), "2009-01-05");  // midnight: date only
  EXPECT_EQ(format_date_time("hh ampm", at(2009, 1, 5, 12), s), "12 PM");
  EXPECT_EQ(format_date_time("hh ampm", at(2009, 1, 5, 13), s), "01 PM");
}

TEST(ValueFormat, QuotedTextHoldsNoFormatLetters) {
  RegionalSettings s;
  s.time_separator = ".";
  const DateTime value = at(2009, 1, 5, 13, 7, 3);
  const std::pair<const char*, const char*> cases[] = {
      {"hh 'ampm'", "13 ampm"},           // quoted am/pm keeps the 24-hour clock
      {"hh \"a/p\" ampm", "01 a/p PM"},
      {"hh 'x", "13 x"},                  // an open quote runs to the end
      {"'it''s' h", "its 13"},            // two literals side by side
      {"\"'\"h'\"'n", "'13\"7"},          // each quote holds the other kind
      {"'' \"\"h", " 13"},               // empty literals
  };
  for (const auto& [format, expected] : cases) EXPECT_EQ(format_date_time(format, value, s), expected) << format;
}

TEST(ValueFormat, CurrencyInTheHostForms) {
  const std::pair<std::int64_t, const char*> es[] = {
      {0, "$0.00"},
      {10'000, "$1.00"},
      {-10'000, "-$1.00"},
      {12'345'678'910, "$1,234,567.89"},
      {-12'345'000, "-$1,234.50"},
      {1'250, "$0.12"},      // 0.125: half to even
      {1'350, "$0.14"},      // 0.135
      {-1'250, "-$0.12"},
      {50, "$0.00"},         // 0.005 rounds to zero, which is never negative
      {-40, "$0.00"},
      {9'999'950, "$1,000.00"},   // 999.995: the carry runs through
      {std::numeric_limits<std::int64_t>::max(), "$922,337,203,685,477.58"},
      {std::numeric_limits<std::int64_t>::min(), "-$922,337,203,685,477.58"},
  };
  for (const auto& [scaled, text] : es) EXPECT_EQ(format_currency(Currency{scaled}, settings_of("es_MX")), text);
  EXPECT_EQ(format_currency(Currency{12'345'600}, settings_of("de_DE")), "1.234,56 \xE2\x82\xAC");
  EXPECT_EQ(format_currency(Currency{-12'345'600}, settings_of("de_DE")), "-1.234,56 \xE2\x82\xAC");
  EXPECT_EQ(format_currency(Currency{-10'000}, settings_of("en_US")), "-$1.00");
  const auto& fr = settings_of("fr_FR");
  EXPECT_EQ(format_currency(Currency{12'345'600}, fr), "1\xE2\x80\xAF" "234,56 \xE2\x82\xAC");
  const auto& ja = settings_of("ja_JP");
  EXPECT_EQ(format_currency(Currency{25'000}, ja), "\xEF\xBF\xA5" "2");  // no decimals: 2.5 to even
  EXPECT_EQ(format_currency(Currency{35'000}, ja), "\xEF\xBF\xA5" "4");
  EXPECT_EQ(format_currency(Currency{12'345'670'000}, ja), "\xEF\xBF\xA5" "1,234,567");
}

TEST(ValueFormat, CurrencyPatternsPlaceSymbolAndSign) {
  RegionalSettings s;
  s.currency_symbol = "$";
  s.currency_decimals = 2;
  const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
  for (int p = 0; p < 4; ++p) {
    s.positive_currency_pattern = p;
    EXPECT_EQ(format_currency(Currency{15'000}, s), positive[p]) << p;
  }
  const char* negative[] = {"($1.50)",  "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)", "-1.50$",
                            "1.50-$",   "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-",
                            "$ -1.50",  "1.50- $", "($ 1.50)", "(1.50 $)"};
  for (int p = 0; p < 16; ++p) {
    s.negative_currency_pattern = p;
    EXPECT_EQ(format_currency(Currency{-15'000}, s), negative[p]) << p;
  }
}

TEST(ValueFormat, CurrencyDigitsBeyondFourArePadded) {
  RegionalSettings s;
  s.currency_symbol = "$";
  s.currency_decimals = 6;
  EXPECT_EQ(format_currency(Currency{12'345}, s), "$1.234500");
  s.currency_decimals = 0;
  s.thousands_separator = "'";
  EXPECT_EQ(format_currency(Currency{9'876'543'210'000}, s), "$987'654'321");
}

// The integer formatter of currency amounts against the digit-string one it
// replaces: every amount at and next to each rounding boundary, the ends of
// the range and random amounts, at every number of currency digits, with
// separators of several lengths and every currency pattern.
TEST(ValueFormat, CurrencyIntegerArithmeticMatchesTheReference) {
  std::vector<std::int64_t> amounts = {0, 1, -1, 4, 5, 6, 49, 50, 51, 9999, 10000, -10000,
                                       std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::min() + 1};
  for (std::int64_t unit = 1; unit <= 1000000000; unit *= 10) {
    for (std::int64_t n = 0; n <= 25; ++n) {
      // Halves of every rounding step (5, 50, 500, 5000 scaled) and their neighbours.
      for (const std::int64_t v : {n * unit, n * unit + unit / 2, n * unit + unit / 2 - 1, n * unit + unit / 2 + 1,
                                   n * unit * 999 + unit / 2, 1234567 * unit + unit / 2}) {
        amounts.push_back(v);
        amounts.push_back(-v);
      }
    }
  }
  std::mt19937_64 random(20270102);
  for (int i = 0; i < 4000; ++i) {
    const auto v = static_cast<std::int64_t>(random());
    amounts.push_back(v);
    amounts.push_back(v >> (random() % 60));
  }
  RegionalSettings s;
  s.currency_symbol = "$";
  int failures = 0;
  int checked = 0;
  const std::pair<const char*, const char*> separators[] = {{",", "."}, {"", ","}, {"\xC2\xA0", ","}, {"'", ".."}};
  for (int decimals : {0, 1, 2, 3, 4, 5, 7, 18, 19, -1}) {
    for (const auto& [thousands, decimal] : separators) {
      s.currency_decimals = decimals;
      s.thousands_separator = thousands;
      s.decimal_separator = decimal;
      s.positive_currency_pattern = checked % 4;
      s.negative_currency_pattern = checked % 16;
      ++checked;
      for (const std::int64_t v : amounts) {
        const std::string fast = format_currency(Currency{v}, s);
        const std::string reference = format_currency_reference(Currency{v}, s);
        if (fast != reference && ++failures <= 20)
          ADD_FAILURE() << v << " at " << decimals << " digits: \"" << fast << "\" != \"" << reference << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// currency_from_double as it was, with floorl and fmodl: the oracle of the
// integer arithmetic that replaced them.
std::optional<Currency> currency_from_double_with_libm(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const long double product = static_cast<long double>(value) * static_cast<long double>(Currency::scale);
  long double rounded = std::floor(product);
  const long double fraction = product - rounded;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(rounded, 2.0L) != 0.0L)) rounded += 1.0L;
  constexpr long double limit = 9223372036854775808.0L;  // 2^63
  if (rounded < -limit || rounded >= limit) return std::nullopt;
  return Currency{static_cast<std::int64_t>(rounded)};
}

TEST(ValueFormat, CurrencyFromDoubleMatchesTheLibmRounding) {
  std::vector<double> values = {0.0, -0.0, 1e-300, 0.00005, -0.00005, 0.00015, 0.00025, 1.23455, 2.5e-5, 7.5e-5,
                                922337203685477.5807, 922337203685477.5808, -922337203685477.5808, 1e15, 4.6e14,
                                4.7e14, -4.7e14, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (int n = -20000; n <= 20000; ++n) {
    // Halves of the fourth decimal and their neighbours, as packets write them.
    const double v = (n + 0.5) / 10000.0;
    for (const double w : {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300), n / 100.0, n * 1.15})
      values.push_back(w);
  }
  std::mt19937_64 random(20270104);
  std::uniform_real_distribution<double> amount(-1e6, 1e6);
  std::uniform_int_distribution<int> exponent(-30, 62);
  for (int i = 0; i < 20000; ++i) {
    values.push_back(amount(random));
    values.push_back(std::ldexp(amount(random) / 1e6, exponent(random)));
  }
  int failures = 0;
  for (const double v : values) {
    const std::optional<Currency> fast = currency_from_double(v), oracle = currency_from_double_with_libm(v);
    if (fast != oracle && ++failures <= 20)
      ADD_FAILURE() << std::hexfloat << v << ": " << (fast ? fast->scaled : -1) << " / "
                    << (oracle ? oracle->scaled : -1);
  }
  EXPECT_EQ(failures, 0);
}

TEST(ValueFormat, FloatingAmountsAreTakenWith15DigitsBeforeRounding) {
  const auto& es = settings_of("es_MX");
  EXPECT_EQ(format_currency(1.005, es), "$1.00");   // "1.00500000000000": a tie, to even
  EXPECT_EQ(format_currency(2.675, es), "$2.68");   // "2.67500000000000"
  EXPECT_EQ(format_currency(-0.001, es), "$0.00");
  EXPECT_EQ(format_currency(1e20, es), "$100,000,000,000,000,000,000.00");
}

TEST(ValueFormat, GeneralFloatForm) {
  RegionalSettings s;
  const std::pair<double, const char*> p15[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e14, "100000000000000"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {-1.5e-7, "-1.5E-7"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {1.5e300, "1.5E300"},
  };
  for (const auto& [value, text] : p15) EXPECT_EQ(format_float_general(value, 15, s), text) << text;
  const std::pair<float, const char*> p7[] = {
      {2.5f, "2.5"},         {0.1f, "0.1"},          {0.3f, "0.3"},     {1234567.0f, "1234567"},
      {12345678.0f, "1.234568E7"}, {1e7f, "1E7"}, {-0.000123f, "-0.000123"}, {3.1415927f, "3.141593"},
  };
  for (const auto& [value, text] : p7)
    EXPECT_EQ(format_float_general(static_cast<double>(value), 7, s), text) << text;
  s.decimal_separator = ",";
  EXPECT_EQ(format_float_general(-1.5, 15, s), "-1,5");
  EXPECT_EQ(format_float_general(2.5e-9, 15, s), "2,5E-9");
}

TEST(ValueFormat, FormatsOnManyThreadsAtOnce) {
  const auto& es = settings_of("es_MX");
  const auto& de = settings_of("de_DE");
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const auto& s = t % 2 == 0 ? es : de;
      const std::string money = t % 2 == 0 ? "$1,234.56" : "1.234,56 \xE2\x82\xAC";
      const std::string number = t % 2 == 0 ? "0.5" : "0,5";
      for (int i = 0; i < 2000; ++i) {
        if (format_currency(Currency{12'345'600}, s) != money) ++failures[static_cast<std::size_t>(t)];
        if (format_float_general(0.5, 15, s) != number) ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace nimbra::data
