/*
 * Converts UTF-16 text to the bytes of a chosen encoding and measures the result. Text all below
 * U+0080 takes a short path that narrows each character to a byte, where the encoding allows it;
 * the rest goes through encode_text_converted. Both paths must agree for such text. Byte-order
 * marks are kept apart, so callers add them and their length themselves.
 */
#include "pdf/text_encoding.h"

#include <algorithm>

#include "platform/code_page.h"

namespace nimbra::pdf {
namespace {

// Works unit by unit, so a surrogate pair gives four bytes and an unpaired surrogate passes
// through unchanged.
std::string utf16_bytes(std::u16string_view text, bool big_endian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
  }
  return out;
}

bool plain_ascii(std::u16string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace

bool writes_ascii_as_is(TextEncoding encoding) noexcept {
  switch (encoding) {
    case TextEncoding::ASCIIEncoding:
    case TextEncoding::FontCodePageEncoding:
    case TextEncoding::UTF8Encoding:
      return true;
    default:
      return false;
  }
}

bool append_plain_ascii(std::string& out, std::u16string_view text, TextEncoding encoding) {
  // Both tests come before out is resized, which keeps it untouched on failure. Empty text passes
  // the second test and succeeds without adding anything.
  if (!writes_ascii_as_is(encoding) || !plain_ascii(text)) return false;
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* p = out.data() + start;
  for (const char16_t c : text) *p++ = static_cast<char>(c);
  return true;
}

std::string encode_text(std::u16string_view text, TextEncoding encoding) {
  if (std::string ascii; append_plain_ascii(ascii, text, encoding)) return ascii;
  return encode_text_converted(text, encoding);
}

std::string encode_text_converted(std::u16string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::ASCIIEncoding:
    case TextEncoding::FontCodePageEncoding:
      return platform::utf16_to_us_ascii(text);
    case TextEncoding::BigEndianUnicodeEncoding:
      return utf16_bytes(text, true);
    case TextEncoding::DefaultEncoding:
      return platform::utf16_to_ansi(text);
    case TextEncoding::UnicodeEncoding:
      return utf16_bytes(text, false);
    case TextEncoding::UTF7Encoding:
      return platform::utf16_to_utf7(text);
    case TextEncoding::UTF8Encoding:
      return platform::utf16_to_utf8(text);
  }
  // Reached only by a value that matches none of the enumerators.
  return platform::utf16_to_us_ascii(text);
}

std::size_t encoded_size(std::u16string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::BigEndianUnicodeEncoding:
    case TextEncoding::UnicodeEncoding:
      return text.size() * 2;
    case TextEncoding::ASCIIEncoding:
    case TextEncoding::DefaultEncoding:
    case TextEncoding::UTF8Encoding:
    case TextEncoding::FontCodePageEncoding:
      // DefaultEncoding is counted here although append_plain_ascii declines it, which relies on
      // the ANSI code page giving one byte for each such character.
      if (plain_ascii(text)) return text.size();
      break;
    // UTF-7 can lengthen even ASCII text, as "+" is written "+-", so it has to be encoded to be
    // measured.
    case TextEncoding::UTF7Encoding:
      break;
  }
  return encode_text(text, encoding).size();
}

// The views refer to string literals and stay valid for the whole run.
std::string_view byte_order_mark(TextEncoding encoding) noexcept {
  switch (encoding) {
    case TextEncoding::UTF8Encoding:
      return "\xEF\xBB\xBF";
    case TextEncoding::UnicodeEncoding:
      return "\xFF\xFE";
    case TextEncoding::BigEndianUnicodeEncoding:
      return "\xFE\xFF";
    default:
      return {};
  }
}

}  // namespace nimbra::pdf
