#include "keys/original_string.h"

#include <gtest/gtest.h>

namespace nimbra::keys {
namespace {

struct Case {
  std::u16string input, expected;
};

TEST(NormalizeOriginalString, WhiteSpaceAndSeparators) {
  const Case cases[] = {
      {u"a\tb", u"a b"},
      {u"a\r\nb", u"a b"},            // CR and LF become two spaces, then one
      {u"a     b", u"a b"},
      {u"a \t \r\n  b", u"a b"},
      {u"||a| b |c||", u"||a|b|c||"},
      {u"a | | b", u"a||b"},
      {u" a ", u" a "},               // edges that touch no "|" stay
      {u" |a", u"|a"},
      {u"", u""},
      {u"|  |", u"||"},
      {u"a\u00A0|b", u"a\u00A0|b"},   // a no-break space is not a space here
      {u"x|\n|y", u"x||y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeOriginalString(c.input), c.expected);
  }
}

// The replacements are the repeated-pass string replacements; the one-pass
// implementation must agree with them on arbitrary mixes.
std::u16string replace_all(std::u16string s, const std::u16string& from, const std::u16string& to) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::u16string reference(std::u16string s) {
  s = replace_all(s, u"\t", u" ");
  s = replace_all(s, u"\r", u" ");
  s = replace_all(s, u"\n", u" ");
  do s = replace_all(s, u"  ", u" "); while (s.find(u"  ") != std::u16string::npos);
  s = replace_all(s, u"| ", u"|");
  return replace_all(s, u" |", u"|");
}

TEST(NormalizeOriginalString, AgreesWithRepeatedReplacementOnAllShortMixes) {
  const char16_t alphabet[] = {u' ', u'|', u'\t', u'\r', u'\n', u'a'};
  // Every string of up to 7 characters over the alphabet: 335922 cases.
  for (int length = 0; length <= 7; ++length) {
    std::vector<int> digits(static_cast<std::size_t>(length), 0);
    for (;;) {
      std::u16string s;
      for (int d : digits) s += alphabet[d];
      ASSERT_EQ(NormalizeOriginalString(s), reference(s));
      std::size_t k = 0;
      while (k < digits.size() && ++digits[k] == 6) digits[k++] = 0;
      if (k == digits.size()) break;
    }
  }
}

}  // namespace
}  // namespace nimbra::keys
