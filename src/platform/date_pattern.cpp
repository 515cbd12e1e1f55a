/*
 * Turns a locale's date or time pattern into the formatter's notation in two passes. The pattern
 * is first split into fields and literal runs, with quotes resolved. The first literal with
 * visible text between two fields is then chosen as the separator, and the tokens are written out
 * again with that literal replaced by a mark and other text in double quotes. What counts as a
 * field and how it is written comes from the caller's PatternNotation.
 */
#include "platform/date_pattern.h"

#include <vector>

#include "platform/code_page.h"

namespace nimbra::platform {
namespace {

bool is_space(char16_t c) {
  return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2007' || c == u'\u2009' || c == u'\u200A';
}

// Direction marks that some locales put around separators and affixes.
bool is_direction_mark(char16_t c) { return c == u'\u200E' || c == u'\u200F' || c == u'\u061C'; }

struct PatternToken {
  char16_t field = 0;  // pattern letter, or 0 for literal text
  std::size_t count = 0;
  std::u16string literal;
};

// Splits the pattern so that neighbouring literal characters, quoted or not, share one token. If d
// and M are field letters, "d 'de' MMMM" gives d with count 1, the text " de ", and M with count
// 4.
std::vector<PatternToken> tokenize(std::u16string_view pattern, const PatternNotation& notation) {
  std::vector<PatternToken> tokens;
  auto literal = [&](char16_t c) {
    if (tokens.empty() || tokens.back().field != 0) tokens.push_back({});
    tokens.back().literal.push_back(c);
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      // A doubled quote outside quoted text is one literal quote and does not open a quoted part.
      if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
        literal(u'\'');
        i += 2;
        continue;
      }
      ++i;
      // A quote that is never closed runs to the end of the pattern, and its text is kept.
      while (i < pattern.size()) {
        if (pattern[i] == u'\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
            literal(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(pattern[i++]);
      }
      continue;
    }
    if (notation.is_field(c)) {
      std::size_t n = 1;
      while (i + n < pattern.size() && pattern[i + n] == c) ++n;
      tokens.push_back({c, n, {}});
      i += n;
      continue;
    }
    literal(c);
    ++i;
  }
  return tokens;
}

// Literal text without spaces and direction marks.
std::u16string bare_literal(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text)
    if (!is_space(c) && !is_direction_mark(c)) out.push_back(c);
  return out;
}

}  // namespace

ClassicPattern classic_date_pattern(std::u16string_view pattern, char separator_mark,
                                    const PatternNotation& notation) {
  const auto tokens = tokenize(pattern, notation);
  ClassicPattern result;
  std::u16string separator;
  // A literal made only of spaces is empty once bared, so the search goes on to the next one. For
  // "d. M. yyyy" the literal ". " gives ".", and both such literals later become the mark without
  // their space.
  for (std::size_t i = 1; i + 1 < tokens.size() && separator.empty(); ++i)
    if (tokens[i].field == 0 && tokens[i - 1].field != 0 && tokens[i + 1].field != 0)
      separator = bare_literal(tokens[i].literal);
  result.separator = utf16_to_utf8(separator);

  std::string format;
  for (const auto& token : tokens) {
    if (token.field != 0) {
      auto field = notation.classic_field(token.field, token.count);
      // A field without a classic form adds nothing, but the literals around it are still written.
      if (field) format += *field;
      continue;
    }
    const std::u16string bare = bare_literal(token.literal);
    if (!separator.empty() && bare == separator) {
      format.push_back(separator_mark);
      continue;
    }
    // Other literal text keeps its spaces (as plain spaces) and is quoted.
    std::u16string text;
    for (char16_t c : token.literal) {
      if (is_direction_mark(c)) continue;
      text.push_back(is_space(c) ? u' ' : c);
    }
    const auto begin = text.find_first_not_of(u' ');
    // Text of spaces alone becomes one space however long it was; text of direction marks alone
    // disappears.
    if (begin == std::u16string::npos) {
      if (!text.empty()) format.push_back(' ');
      continue;
    }
    // One past the last visible character. Spaces inside the quoted part stay as they are, while a
    // run before or after it shrinks to one space outside the quotes.
    const auto end = text.find_last_not_of(u' ') + 1;
    if (begin > 0) format.push_back(' ');
    format += '"';
    for (char c : utf16_to_utf8(std::u16string_view(text).substr(begin, end - begin)))
      if (c != '"') format.push_back(c);
    format += '"';
    if (end < text.size()) format.push_back(' ');
  }
  while (!format.empty() && format.front() == ' ') format.erase(format.begin());
  while (!format.empty() && format.back() == ' ') format.pop_back();
  result.format = format;
  return result;
}

}  // namespace nimbra::platform
