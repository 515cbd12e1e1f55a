// How Windows converts its single-byte code pages (the ANSI pages 874 and
// 1250-1258, the OEM, ISO 8859, Mac and EBCDIC pages), both ways. Generated
// once from Windows' conversions (scripts/make-code-page-tables.sh); the Linux
// build converts these code pages with them, so that both builds give the
// same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nimbra::platform {

// A BMP code unit and the byte Windows writes for it, -1 for the default
// character.
struct SingleByteFit {
  char16_t character;
  std::int16_t byte;
};

struct SingleByteTable {
  int code_page;
  unsigned char default_byte;
  // The character Windows reads for each byte.
  const char16_t* characters;
  // Sorted by character: the code units whose byte is not the lowest byte
  // that reads back as them (best fits, and those Windows writes as the
  // default character although a byte reads back as them).
  std::span<const SingleByteFit> fits;
};

// Every table, by code page.
std::span<const SingleByteTable> single_byte_tables() noexcept;

// The table of a code page, or null.
const SingleByteTable* single_byte_table(int code_page) noexcept;

// The byte of every code unit Windows writes as other than the default
// character, sorted by character.
std::vector<SingleByteFit> windows_bytes(const SingleByteTable& table);

// The byte of a code unit in such a list, or -1.
int windows_byte(std::span<const SingleByteFit> bytes, char16_t character) noexcept;

}  // namespace nimbra::platform
