/*
 * Fills two flat tables by asking ICU about every byte, every pair after a lead byte and every
 * non-surrogate code unit, then converts text by lookup alone. Conversions never touch the
 * converter again, so it is needed only while the constructor runs. Undefined bytes read as the
 * default character, and characters without bytes go through the caller's best fit before they
 * become a question mark.
 */
#include "platform/double_byte_table.h"

#include <unicode/utf16.h>

#include "platform/windows_code_page_corrections.h"

namespace nimbra::platform {
namespace {

// The one code unit ICU gives for exactly these bytes, or nothing.
bool icu_unit(UConverter* converter, std::string_view bytes, char16_t& unit) {
  // A failed or incomplete sequence can leave state in the converter that would spoil the next
  // probe.
  ucnv_resetToUnicode(converter);
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n =
      ucnv_toUChars(converter, out, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // On failure `unit` is left untouched, so the default character the caller put there stands.
  // Bytes that give two code units count as having none.
  if (U_FAILURE(status) || n != 1) return false;
  unit = out[0];
  return true;
}

// ICU's bytes for one code unit (its fallbacks included), or kNoBytes.
std::uint16_t icu_bytes(UConverter* converter, char16_t unit, std::uint16_t none) {
  ucnv_resetFromUnicode(converter);
  char out[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter, out, 4, &unit, 1, &status);
  if (U_FAILURE(status) || n < 1 || n > 2) return none;
  const auto first = static_cast<unsigned char>(out[0]);
  // Bytes 0x82 and 0xA0 become 0x82A0, while a single byte keeps a value below 0x100; append_bytes
  // relies on that difference.
  return n == 1 ? first : static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(out[1]));
}

}  // namespace

DoubleByteTable::DoubleByteTable(int number, UConverter* converter)
    : to_unit_(65536, u'\0'), to_bytes_(65536, kNoBytes) {
  const WindowsCorrections corrections = windows_corrections(number);
  default_character_ = corrections.default_character;
  UErrorCode status = U_ZERO_ERROR;
  // ICU's usual callbacks substitute a character for undefined input and report success. Stopping
  // makes such input a failure the probes can see.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFallback(converter, true);
  UBool starters[256] = {};
  status = U_ZERO_ERROR;
  ucnv_getStarters(converter, starters, &status);

  for (int b = 0; b < 256; ++b) {
    // If ICU could not give the lead bytes, every byte is treated as a character of its own.
    lead_[static_cast<std::size_t>(b)] = U_SUCCESS(status) && starters[b];
    char16_t unit = default_character_;
    if (!lead_[static_cast<std::size_t>(b)]) icu_unit(converter, std::string(1, static_cast<char>(b)), unit);
    to_unit_[static_cast<std::size_t>(b)] = unit;
    if (!lead_[static_cast<std::size_t>(b)]) continue;
    // Starts at 1 because a zero byte is never taken as a trail byte; to_utf16 follows the same
    // rule.
    for (int t = 1; t < 256; ++t) {
      const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
      char16_t pair_unit = default_character_;
      icu_unit(converter, std::string_view(pair, 2), pair_unit);
      to_unit_[static_cast<std::size_t>(b << 8 | t)] = pair_unit;
    }
  }
  for (std::size_t u = 0; u < 65536; ++u)
    if (!U16_IS_SURROGATE(u)) to_bytes_[u] = icu_bytes(converter, static_cast<char16_t>(u), kNoBytes);

  // The corrections come last so that they overwrite what ICU gave, in each direction separately.
  for (const auto& [bytes, unit] : corrections.to_unicode) to_unit_[bytes] = unit;
  for (const auto& [unit, bytes] : corrections.from_unicode) to_bytes_[unit] = bytes;
}

std::u16string DoubleByteTable::to_utf16(std::string_view bytes) const {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!lead_[b]) {
      out.push_back(to_unit_[b]);
    } else if (i + 1 < bytes.size() && bytes[i + 1] != '\0') {
      // The increment inside the index consumes the trail byte, even when the pair is undefined. A
      // zero byte after a lead byte is not consumed: it is read on the next turn as its own
      // character.
      out.push_back(to_unit_[static_cast<std::size_t>(b << 8 | static_cast<unsigned char>(bytes[++i]))]);
    } else {
      out.push_back(default_character_);  // a lead byte without its trail byte
    }
  }
  return out;
}

void DoubleByteTable::append_bytes(std::string& out, std::uint16_t bytes) const {
  if (bytes >= 0x100) out.push_back(static_cast<char>(bytes >> 8));
  out.push_back(static_cast<char>(bytes & 0xFF));
}

std::string DoubleByteTable::from_utf16(std::u16string_view text, UChar32 (*best_fit)(UChar32)) const {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const char16_t unit = text[i++];
    if (unit >= 0xD800 && unit < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000) {
      // Outside the BMP: no double-byte code page has such characters.
      ++i;
      // The pair gives one question mark, not one for each half.
      out.push_back('?');
      continue;
    }
    if (to_bytes_[unit] != kNoBytes) {
      append_bytes(out, to_bytes_[unit]);
      continue;
    }
    const bool surrogate = unit >= 0xD800 && unit < 0xE000;
    // A lone surrogate never reaches best_fit and ends as a question mark, unless the corrections
    // gave it bytes above.
    const UChar32 base = surrogate ? U_SENTINEL : best_fit(unit);
    // The range test must come first, because the table has entries for U+0000 to U+FFFF only.
    if (base >= 0 && base < 0x10000 && to_bytes_[static_cast<std::size_t>(base)] != kNoBytes) {
      append_bytes(out, to_bytes_[static_cast<std::size_t>(base)]);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

}  // namespace nimbra::platform
