// The SHA-256 compression function over whole 64-byte blocks: a portable
// version, and one on the x86 SHA extensions, chosen once per process from
// what the processor reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbra::cipher::sha256 {

// state: the eight chaining words; blocks: count * 64 bytes.
void compress(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) noexcept;

void compress_portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) noexcept;

// Whether compress_sha_extensions may run on this processor.
bool have_sha_extensions() noexcept;
void compress_sha_extensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) noexcept;

}  // namespace nimbra::cipher::sha256
