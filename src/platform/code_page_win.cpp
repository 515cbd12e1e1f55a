/*
 * Converts text between UTF-16 and numbered code pages through the Windows conversion calls, and
 * adds what those calls leave out. Both directions run through two helpers that measure the
 * result, then fill a buffer of that size. Writing to a code page falls back step by step:
 * Windows' own mapping, then the base letter of the character's decomposition, then the default
 * character. The UTF-8, ASCII, UTF-7 and case-folding functions share the same helpers. A Windows
 * call that fails unexpectedly becomes a std::runtime_error, and text longer than an int can count
 * becomes a std::length_error.
 */
#include "platform/code_page.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/ascii.h"
#include "platform/utf8_decode.h"

namespace nimbra::platform {
namespace {

// char16_t and wchar_t are both UTF-16 code units on Windows.
const wchar_t* wide(const char16_t* text) noexcept { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* wide(char16_t* text) noexcept { return reinterpret_cast<wchar_t*>(text); }

int checked_length(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("Text too long to convert");
  return static_cast<int>(n);
}

// Reads the thread's last error, so call it straight after the failed call, before another Windows
// call can overwrite that value.
[[noreturn]] void throw_failure(const char* what) {
  throw std::runtime_error(std::string(what) + " failed (Windows error " + std::to_string(GetLastError()) + ")");
}

// Code pages whose conversions refuse the default-character arguments.
bool takes_default_char(UINT code_page) noexcept {
  switch (code_page) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 52936:
    case 54936:
    case CP_UTF7:
    case CP_UTF8:
      return false;
    default:
      return !(code_page >= 57002 && code_page <= 57011);
  }
}

// The first call has no buffer and returns the size; the second writes. The length is passed
// explicitly, so embedded NULs are converted and no terminator is counted. Empty input returns
// early because Windows treats a zero length as an error.
std::u16string multi_byte_to_utf16(UINT code_page, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = checked_length(bytes.size());
  int size = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (size <= 0) throw_failure("MultiByteToWideChar");
  std::u16string out(static_cast<std::size_t>(size), u'\0');
  size = MultiByteToWideChar(code_page, flags, bytes.data(), length, wide(out.data()), size);
  if (size <= 0) throw_failure("MultiByteToWideChar");
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// `used_default`, when given, tells whether a character fell back to the code
// page's default character.
std::string utf16_to_multi_byte(UINT code_page, std::u16string_view text, BOOL* used_default = nullptr) {
  // Cleared before the early return, so the caller reads a defined value for empty text too.
  if (used_default != nullptr) *used_default = FALSE;
  if (text.empty()) return {};
  const int length = checked_length(text.size());
  int size = WideCharToMultiByte(code_page, 0, wide(text.data()), length, nullptr, 0, nullptr, used_default);
  if (size <= 0) throw_failure("WideCharToMultiByte");
  std::string out(static_cast<std::size_t>(size), '\0');
  size = WideCharToMultiByte(code_page, 0, wide(text.data()), length, out.data(), size, nullptr, used_default);
  if (size <= 0) throw_failure("WideCharToMultiByte");
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// Length in code units of the character at the start of text.
std::size_t character_length(std::u16string_view text) noexcept {
  // An unpaired surrogate counts as a character of length 1, so a loop that steps by this length
  // always advances.
  return text.size() > 1 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000 ? 2 : 1;
}

// Expects one character as measured by character_length: two units are taken to be a surrogate
// pair. For D83D DE00 the sum is 0xF400 + 0x200 + 0x10000 = 0x1F600.
char32_t code_point(std::u16string_view character) noexcept {
  if (character.size() == 2)
    return static_cast<char32_t>(((character[0] - 0xD800u) << 10) + (character[1] - 0xDC00u) + 0x10000u);
  return character[0];
}

// The first character of the canonical decomposition, when it differs from
// the character itself.
std::optional<std::u16string> decomposition_base(std::u16string_view character) {
  // A lone surrogate is answered here, before the normaliser can reject it as invalid text.
  if (character.size() == 1 && character[0] >= 0xD800 && character[0] < 0xE000) return std::nullopt;
  wchar_t decomposed[32];
  const int n = NormalizeString(NormalizationD, wide(character.data()), static_cast<int>(character.size()),
                                decomposed, static_cast<int>(std::size(decomposed)));
  if (n <= 0) {
    // Characters the normaliser rejects have no decomposition.
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION) return std::nullopt;
    throw_failure("NormalizeString");
  }
  const std::u16string result(reinterpret_cast<const char16_t*>(decomposed), static_cast<std::size_t>(n));
  // U+00E9 decomposes to "e" and U+0301, so its base is "e". The base may itself be a surrogate
  // pair, hence the measured length.
  std::u16string base = result.substr(0, character_length(result));
  if (base == character) return std::nullopt;
  return base;
}

// Full case foldings that lowercasing does not give: applied to the text
// before it is lowercased.
constexpr std::pair<char16_t, std::u16string_view> full_foldings[] = {
    {u'\u00DF', u"ss"},       {u'\u1E9E', u"ss"},       {u'\u0130', u"i\u0307"}, {u'\u0149', u"\u02BCn"},
    {u'\uFB00', u"ff"},       {u'\uFB01', u"fi"},       {u'\uFB02', u"fl"},      {u'\uFB03', u"ffi"},
    {u'\uFB04', u"ffl"},      {u'\uFB05', u"st"},       {u'\uFB06', u"st"},
};

// Simple case foldings that lowercasing may not give (letter variants, the
// Kelvin, Angstrom and Ohm signs, title-case digraphs): applied to the
// lowercased text.
constexpr std::pair<char16_t, char16_t> simple_foldings[] = {
    {u'\u00B5', u'\u03BC'}, {u'\u017F', u's'},      {u'\u0345', u'\u03B9'}, {u'\u03C2', u'\u03C3'},
    {u'\u03D0', u'\u03B2'}, {u'\u03D1', u'\u03B8'}, {u'\u03D5', u'\u03C6'}, {u'\u03D6', u'\u03C0'},
    {u'\u03F0', u'\u03BA'}, {u'\u03F1', u'\u03C1'}, {u'\u03F5', u'\u03B5'}, {u'\u1E9B', u'\u1E61'},
    {u'\u1FBE', u'\u03B9'}, {u'\u212A', u'k'},      {u'\u212B', u'\u00E5'}, {u'\u2126', u'\u03C9'},
    {u'\u01C5', u'\u01C6'}, {u'\u01C8', u'\u01C9'}, {u'\u01CB', u'\u01CC'}, {u'\u01F2', u'\u01F3'},
    {u'\u03F4', u'\u03B8'},
};

// Expects a unit that has already been lowercased. A unit found in no range or table comes back
// unchanged.
char16_t simple_folding(char16_t c) noexcept {
  // Cherokee folds to its capital letters.
  if (c >= 0xAB70 && c <= 0xABBF) return static_cast<char16_t>(c - 0xAB70 + 0x13A0);
  // These six small letters sit 8 above their capitals: U+13F8 gives U+13F0.
  if (c >= 0x13F8 && c <= 0x13FD) return static_cast<char16_t>(c - 8);
  for (const auto& [from, to] : simple_foldings)
    if (c == from) return to;
  return c;
}

// The code page's default character, which stands for one unrepresentable
// character.
std::string default_character(UINT code_page) {
  CPINFO info{};
  if (GetCPInfo(code_page, &info) == 0) throw_failure("GetCPInfo");
  std::string out;
  // DefaultChar is a fixed array padded with zeros, so a single-byte default such as '?' followed
  // by 0 yields one byte.
  for (const BYTE b : info.DefaultChar) {
    if (b == 0 || out.size() == info.MaxCharSize) break;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

}  // namespace

// Negative numbers are refused by the same test as 0 to 3, before the cast to UINT could turn them
// into large values.
CodePage::CodePage(int number) : number_(number) {
  // 0 to 3 name the ANSI, OEM, Mac and thread code pages, not a code page.
  if (number <= 3 || IsValidCodePage(static_cast<UINT>(number)) == 0)
    throw std::runtime_error("Code page " + std::to_string(number) + " is not available");
  CPINFO info{};
  if (GetCPInfo(static_cast<UINT>(number), &info) == 0) throw_failure("GetCPInfo");
  single_byte_ = info.MaxCharSize == 1;
}

std::u16string CodePage::to_utf16(std::string_view bytes) const {
  return multi_byte_to_utf16(static_cast<UINT>(number_), 0, bytes);
}

std::string CodePage::from_utf16(std::u16string_view text) const {
  const auto code_page = static_cast<UINT>(number_);
  // For these code pages a non-null used_default would make the call fail, so their result is
  // Windows' conversion alone, without the base-letter step.
  if (!takes_default_char(code_page)) return utf16_to_multi_byte(code_page, text);
  BOOL used_default = FALSE;
  std::string whole = utf16_to_multi_byte(code_page, text, &used_default);
  // The common case ends here; the slower loop below runs when at least one character had no
  // mapping.
  if (!used_default) return whole;
  // Windows' best fit left some characters out: try the base letter of their
  // decomposition, one character at a time.
  std::string out;
  out.reserve(whole.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::u16string_view character = text.substr(i, character_length(text.substr(i)));
    i += character.size();
    std::string bytes = utf16_to_multi_byte(code_page, character, &used_default);
    if (used_default) {
      const auto base = decomposition_base(character);
      // If U+1EBF has no mapping, its base "e" is tried. The call resets used_default; with no
      // base the flag stays TRUE from the first attempt, so both failures reach the default
      // character below.
      if (base) bytes = utf16_to_multi_byte(code_page, *base, &used_default);
      // A surrogate pair is one character: one default character.
      if (used_default) bytes = default_character(code_page);
    }
    out += bytes;
  }
  return out;
}

// Tested by a round trip: a best-fit letter or a default character comes back different from the
// original, so the answer is false. Empty text gives true.
bool CodePage::represents(std::u16string_view text) const {
  return to_utf16(from_utf16(text)) == text;
}

int system_ansi_code_page() { return static_cast<int>(GetACP()); }

bool system_text_is_utf8() noexcept { return false; }

std::string utf16_to_utf8(std::u16string_view text) { return utf16_to_multi_byte(CP_UTF8, text); }

std::u16string utf8_to_utf16(std::string_view bytes) {
  if (is_ascii(bytes)) return std::u16string(bytes.begin(), bytes.end());  // each byte its own character
  // Well-formed input is finished here; ill-formed input goes on to Windows, which with flags 0
  // substitutes for bad sequences instead of failing.
  if (std::u16string decoded; append_well_formed_utf8(bytes, decoded)) return decoded;
  return multi_byte_to_utf16(CP_UTF8, 0, bytes);
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  // Needed because the call below returns 0 for a zero length, which would read as invalid.
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  // Measures without writing; MB_ERR_INVALID_CHARS makes the call return 0 at an ill-formed
  // sequence.
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                             0) > 0;
}

std::string utf16_to_us_ascii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::u16string_view character = text.substr(i, character_length(text.substr(i)));
    i += character.size();
    if (character[0] < 0x80) {
      out.push_back(static_cast<char>(character[0]));
      continue;
    }
    const auto base = decomposition_base(character);
    // U+00E9 gives 'e', while U+03AC has the base U+03B1 and gives '?'. A surrogate pair without
    // an ASCII base gives one '?', not two.
    out.push_back(base && code_point(*base) < 0x80 ? static_cast<char>((*base)[0]) : '?');
  }
  return out;
}

std::string utf16_to_utf7(std::u16string_view text) { return utf16_to_multi_byte(CP_UTF7, text); }

// The order of the three steps matters: full foldings, lowercasing, simple foldings. U+1E9E must
// become "ss" first, since lowercasing could turn it into U+00DF, which the last step does not
// expand.
std::string fold_case_utf8(std::string_view text) {
  if (text.empty()) return {};
  std::u16string unfolded;
  for (const char16_t c : utf8_to_utf16(text)) {
    const auto* full = std::find_if(std::begin(full_foldings), std::end(full_foldings),
                                    [c](const auto& folding) { return folding.first == c; });
    if (full != std::end(full_foldings)) {
      unfolded += full->second;
    } else {
      // Surrogates pass through unit by unit, as the table holds no entry for them, so pairs stay
      // intact for the lowercasing.
      unfolded.push_back(c);
    }
  }
  const int length = checked_length(unfolded.size());
  // The invariant locale keeps the result independent of the user's language settings, such as the
  // Turkish dotted and dotless i.
  int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide(unfolded.data()), length, nullptr, 0,
                           nullptr, nullptr, 0);
  if (size <= 0) throw_failure("LCMapStringEx");
  std::u16string folded(static_cast<std::size_t>(size), u'\0');
  size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide(unfolded.data()), length, wide(folded.data()),
                       size, nullptr, nullptr, 0);
  if (size <= 0) throw_failure("LCMapStringEx");
  folded.resize(static_cast<std::size_t>(size));
  // Replaces one unit by one unit, so the length stays as it is.
  for (char16_t& c : folded) c = simple_folding(c);
  return utf16_to_utf8(folded);
}

}  // namespace nimbra::platform
