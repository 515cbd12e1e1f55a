// Base64 (standard alphabet, "=" padding, no line breaks) and the library's
// lenient decoder: it never fails, and a character outside the alphabet is
// not skipped: it uses up its position and leaves that position's value as
// the previous group of four left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::codec {

// Characters EncodeBase64 writes for n bytes: (n + 2) / 3 * 4.
constexpr std::size_t base64_encoded_length(std::size_t n) noexcept { return (n + 2) / 3 * 4; }
// Most bytes DecodeBase64 writes for n characters: n / 4 * 3.
constexpr std::size_t base64_decoded_capacity(std::size_t n) noexcept { return n / 4 * 3; }

// Writes exactly base64_encoded_length(n) characters to dest (no terminator)
// and returns that count.
std::size_t EncodeBase64(const void* source, char* dest, std::size_t n) noexcept;

// Decodes the n / 4 complete groups of four characters at source into dest
// (room for base64_decoded_capacity(n) bytes) and returns the bytes written;
// trailing characters after the last complete group are ignored.
std::size_t DecodeBase64(const char* source, void* dest, std::size_t n) noexcept;

std::string EncodeBase64Text(std::string_view bytes);
std::string DecodeBase64Text(std::string_view text);

// The bytes of Base64 text that keeps every rule: groups of four alphabet
// characters, "=" only as the last one or two of the last group. Spaces,
// tabs and line breaks are skipped (wrapped or pasted text); anything else
// outside the rules gives nothing.
std::optional<std::string> decode_strict_base64(std::string_view text);

}  // namespace nimbra::codec
