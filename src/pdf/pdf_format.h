// Number formatting for PDF lines: "." as decimal separator whatever the
// host's locale, printf's rounding, and "%d" as truncation toward zero.
#pragma once

#include <string>

namespace nimbra::pdf {

// "%d" of an extended value: truncated toward zero (NaN gives 0; values
// beyond the 64-bit range saturate).
long long truncate_toward_zero(long double v) noexcept;
std::string format_d(long double v);
std::string format_int(long long v);
// "%-W.Pd" for a non-negative value: at least `digits` digits, zero-padded.
std::string format_digits(long long v, int digits);
// "%W.Pf": `precision` decimals (halves of exact binary ties to even, like
// printf), padded on the left with blanks to `width`.
std::string format_fixed(long double v, int precision, int width = 0);
// The same through std::to_chars for every value: format_fixed's answer
// where its integer arithmetic does not reach, and what it must equal.
std::string format_fixed_reference(long double v, int precision, int width = 0);

// Appending forms, for lines built in one buffer.
void append_int(std::string& out, long long v);
void append_d(std::string& out, long double v);
void append_fixed(std::string& out, long double v, int precision, int width = 0);
void append_color(std::string& out, unsigned red, unsigned green, unsigned blue);

// The shortest fixed-point text that reads back as v: "8" for 8, "7.5" for
// 7.5 (font sizes).
std::string format_shortest(double v);

// Red/255 Green/255 Blue/255 as "%4.2f %4.2f %4.2f".
std::string format_color(unsigned red, unsigned green, unsigned blue);

std::string trim(const std::string& s);

}  // namespace nimbra::pdf
