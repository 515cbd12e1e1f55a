#include "platform/code_page_table.h"

#include <map>
#include <mutex>

namespace nimbra::platform {

namespace {

template <class Unit>
bool all_ascii(const Unit* units, std::size_t n) noexcept {
  unsigned seen = 0;
  for (std::size_t i = 0; i < n; ++i) seen |= static_cast<unsigned>(units[i]);
  return seen < 0x80;
}

}  // namespace

CodePageTable::CodePageTable(const CodePage& page) : page_(page) {
  std::string all_bytes;
  std::u16string all_units;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::u16string unit = page_.to_utf16(byte);
    if (unit.size() != 1) return;
    to_unit_[static_cast<std::size_t>(b)] = unit[0];
    all_bytes += byte;
    all_units += unit;
  }
  // A stateless code page converts a string as the sum of its bytes.
  if (page_.to_utf16(all_bytes) != all_units) return;
  byte_characters_ = true;

  // A byte of UTF-8 or of a double-byte code page may convert on its own
  // (to U+FFFD, say) and still be only part of a character.
  if (!page_.single_byte()) return;
  std::vector<std::int16_t> to_byte(65536, -1);
  std::u16string mapped_units;
  std::string mapped_bytes;
  for (int b = 0; b < 256; ++b) {
    const char16_t unit = to_unit_[static_cast<std::size_t>(b)];
    if (to_byte[unit] != -1 || page_.from_utf16(std::u16string(1, unit)) != std::string(1, static_cast<char>(b)))
      continue;
    to_byte[unit] = static_cast<std::int16_t>(b);
    mapped_units.push_back(unit);
    mapped_bytes.push_back(static_cast<char>(b));
  }
  if (page_.from_utf16(mapped_units) != mapped_bytes) return;
  ascii_identity_ = true;
  for (int c = 0; c < 0x80; ++c)
    if (to_unit_[static_cast<std::size_t>(c)] != c || to_byte[static_cast<std::size_t>(c)] != c) ascii_identity_ = false;
  to_byte_ = std::move(to_byte);
}

std::u16string CodePageTable::to_utf16(std::string_view bytes) const {
  if (!has_tables()) return page_.to_utf16(bytes);
  std::u16string text(bytes.size(), u'\0');
  if (ascii_identity_ && all_ascii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
    for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<char16_t>(bytes[i]);
    return text;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) text[i] = to_unit_[static_cast<unsigned char>(bytes[i])];
  return text;
}

std::string CodePageTable::from_utf16(std::u16string_view text) const {
  std::string bytes;
  append_from_utf16(bytes, text);
  return bytes;
}

void CodePageTable::append_from_utf16(std::string& bytes, std::u16string_view text) const {
  if (!has_tables()) {
    bytes += page_.from_utf16(text);
    return;
  }
  const std::size_t start = bytes.size();
  bytes.resize(start + text.size());
  // Through a local pointer: a char store could otherwise alias the
  // string's own fields and defeat vectorisation.
  char* out = bytes.data() + start;
  if (ascii_identity_ && all_ascii(text.data(), text.size())) {
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int16_t byte = to_byte_[text[i]];
    if (byte < 0) {  // best fit or default character
      bytes.resize(start);
      bytes += page_.from_utf16(text);
      return;
    }
    out[i] = static_cast<char>(byte);
  }
}

const CodePageTable& code_page_table(const CodePage& page) {
  // Immutable once built; std::map never moves its elements.
  static std::mutex mutex;
  static std::map<int, CodePageTable> tables;
  std::lock_guard lock(mutex);
  auto it = tables.find(page.number());
  if (it == tables.end()) it = tables.try_emplace(page.number(), page).first;
  return it->second;
}

}  // namespace nimbra::platform
