/*
 * Finds a code page's table by binary search and inverts it for writing, from code unit to byte.
 * windows_bytes turns the 256 byte readings into a character-sorted list, with the table's fits
 * taking precedence, and windows_byte searches that list. Both searches need ascending input.
 */
#include "platform/single_byte_tables.h"

#include <algorithm>

namespace nimbra::platform {

const SingleByteTable* single_byte_table(int code_page) noexcept {
  const auto tables = single_byte_tables();
  const auto it = std::lower_bound(tables.begin(), tables.end(), code_page,
                                    [](const SingleByteTable& t, int page) { return t.code_page < page; });
  // lower_bound stops at the first page not below the one asked for, so without the equality test
  // an absent page would yield its neighbour.
  return it != tables.end() && it->code_page == code_page ? &*it : nullptr;
}

std::vector<SingleByteFit> windows_bytes(const SingleByteTable& table) {
  // The lowest byte that reads back as each character (sorted by character,
  // then byte; unique keeps the first of equal characters)...
  std::vector<SingleByteFit> lowest;
  lowest.reserve(256);
  for (int b = 0; b < 256; ++b) lowest.push_back({table.characters[b], static_cast<std::int16_t>(b)});
  std::sort(lowest.begin(), lowest.end(), [](const SingleByteFit& a, const SingleByteFit& b) {
    return a.character != b.character ? a.character < b.character : a.byte < b.byte;
  });
  lowest.erase(std::unique(lowest.begin(), lowest.end(),
                           [](const SingleByteFit& a, const SingleByteFit& b) { return a.character == b.character; }),
               lowest.end());
  // ...unless a fit says otherwise.
  std::vector<SingleByteFit> bytes;
  bytes.reserve(lowest.size() + table.fits.size());
  auto fit = table.fits.begin();
  for (const SingleByteFit& entry : lowest) {
    // Fits for characters that no byte reads as go in here, keeping the output sorted for
    // windows_byte.
    for (; fit != table.fits.end() && fit->character < entry.character; ++fit)
      if (fit->byte >= 0) bytes.push_back(*fit);
    // If 0x41 and 0x80 both read as one character, a fit of 0x80 replaces 0x41; a fit of -1 drops
    // the character.
    if (fit != table.fits.end() && fit->character == entry.character) {
      if (fit->byte >= 0) bytes.push_back(*fit);
      ++fit;
    } else {
      bytes.push_back(entry);
    }
  }
  for (; fit != table.fits.end(); ++fit)
    if (fit->byte >= 0) bytes.push_back(*fit);
  return bytes;
}

int windows_byte(std::span<const SingleByteFit> bytes, char16_t character) noexcept {
  const auto it = std::lower_bound(bytes.begin(), bytes.end(), character,
                                    [](const SingleByteFit& e, char16_t c) { return e.character < c; });
  // Byte 0 is a valid result, so only a negative value means no byte.
  return it != bytes.end() && it->character == character ? it->byte : -1;
}

}  // namespace nimbra::platform
