// Base64 written piece by piece into a buffer of known size: the text is the
// same as EncodeBase64 over all the pieces joined. Lets a long document be
// encoded while it is written, without holding its bytes as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/large_buffer.h"

namespace nimbra::codec {

// Base64 text in a buffer of its own, zero-terminated.
struct Base64Text {
  platform::LargeBuffer text;  // length + 1 bytes
  std::size_t length = 0;      // without the zero
};

class Base64Appender {
 public:
  // Writes at most `capacity` characters to `out`; more throws std::length_error.
  Base64Appender(char* out, std::size_t capacity) noexcept : out_(out), capacity_(capacity) {}

  void append(std::string_view bytes);
  // The same for bytes appended many times over (one picture on every page):
  // their text for each of the three places a group of three can start in
  // them is encoded once and then copied. The bytes must stay where they are,
  // unchanged, while the appender lives.
  void append_repeated(const std::string& bytes);
  // The last one or two bytes, padded with "=". Nothing may follow.
  void finish();

  // Characters written so far.
  std::size_t size() const noexcept { return size_; }

 private:
  struct Repeated {
    const std::string* bytes;
    std::array<std::string, 3> texts;  // the whole groups from offset 0, 1, 2; empty until needed
  };
  char* reserve(std::size_t characters);
  void append_groups(const std::uint8_t* bytes, std::size_t n);
  const std::string& text_from(Repeated& entry, std::size_t start);

  char* out_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::uint8_t carry_[2] = {0, 0};  // bytes still waiting for their group
  std::size_t carried_ = 0;
  std::vector<Repeated> repeated_;
};

}  // namespace nimbra::codec
