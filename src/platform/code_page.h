// Conversions between the host's ANSI code page, UTF-16, UTF-8 and US-ASCII.
// Everything the library hands back as text goes through these functions.
#pragma once

#include <string>
#include <string_view>

namespace nimbra::platform {

// A Windows code page (1252, 1250, 932, ...) opened through the system's
// converters: ICU on Linux, Windows itself on Windows. Instances are cheap to
// copy; conversions are safe to run on many threads at once.
class CodePage {
 public:
  // Throws std::runtime_error when the system has no converter for the number.
  explicit CodePage(int number);

  int number() const noexcept { return number_; }
  // True when every character is one byte (1252, 1251, ...); false for the
  // double-byte code pages and for UTF-8 (65001).
  bool single_byte() const noexcept { return single_byte_; }

  // Bytes of this code page to UTF-16, as Windows reads them (Windows' own
  // tables for its single-byte code pages in both builds). A byte another
  // single-byte code page leaves undefined becomes the control character of
  // the same value; an undefined double-byte sequence becomes the code page's
  // default character; bytes that are not valid UTF-8 under 65001 become U+FFFD.
  std::u16string to_utf16(std::string_view bytes) const;

  // UTF-16 to this code page: a character the code page cannot represent
  // becomes its best-fit character (Windows' best fit, else the base letter of
  // its canonical decomposition), else the default character ('?'). Unpaired
  // surrogates become the default character.
  std::string from_utf16(std::u16string_view text) const;

  // True when every character of text is represented exactly.
  bool represents(std::u16string_view text) const;

 private:
  int number_;
  bool single_byte_ = false;
  std::string icu_name_;  // the ICU converter's name; unused on Windows
};

// The host's ANSI code page: the one set_ansi_code_page chose, else
// NIMBRA_ANSI_CODEPAGE, read once; by default (unset or empty) the system's.
// Throws CodePageSettingError (settings.h), on every call, when no page was
// chosen and the setting names no code page the library can convert.
const CodePage& ansi_code_page();

// Makes `number` the host's ANSI code page for every later call of every
// thread, in place of the setting (the SetAnsiCodePage export). Throws
// std::invalid_argument, and changes nothing, when the library cannot
// convert that code page. The page returned by ansi_code_page() switches
// atomically; a reference taken before stays valid.
void set_ansi_code_page(int number);
// The page set_ansi_code_page chose, or null.
const CodePage* ansi_code_page_override() noexcept;

// The system's ANSI code page: 65001 (UTF-8) on Linux, the system's own on
// Windows.
int system_ansi_code_page();
// Whether the system's own text is UTF-8 (Linux) rather than its ANSI code page.
bool system_text_is_utf8() noexcept;

// True when the ANSI code page is UTF-8 only because the system's text is
// (Linux, with neither the setting nor set_ansi_code_page): the host then
// chose nothing, and bytes from Windows hosts are more likely code page 1252
// than broken UTF-8. False on Windows, whose default is its own ANSI code page.
bool ansi_code_page_is_system_utf8();

std::string utf16_to_utf8(std::u16string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes) noexcept;

// Text for a US-ASCII output: accented letters lose their accents (base letter
// of the canonical decomposition), any other non-ASCII character becomes '?'.
std::string utf16_to_us_ascii(std::u16string_view text);

// UTF-7 (RFC 2152) bytes of the text.
std::string utf16_to_utf7(std::u16string_view text);

// Unicode default case folding of UTF-8 text, for comparisons that ignore
// letter case. Invalid sequences become U+FFFD.
std::string fold_case_utf8(std::string_view text);

// Shorthands for the host's ANSI code page.
inline std::u16string ansi_to_utf16(std::string_view bytes) { return ansi_code_page().to_utf16(bytes); }
inline std::string utf16_to_ansi(std::u16string_view text) { return ansi_code_page().from_utf16(text); }

}  // namespace nimbra::platform
