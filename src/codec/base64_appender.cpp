#include "codec/base64_appender.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "codec/base64.h"

namespace nimbra::codec {
namespace {

// Below this a repeated piece is encoded like any other: the copies would
// not pay for the three texts kept.
constexpr std::size_t kRepeatedMinimum = 4096;

}  // namespace

char* Base64Appender::reserve(std::size_t characters) {
  if (characters > capacity_ - size_) throw std::length_error("Base64 text longer than its buffer");
  char* at = out_ + size_;
  size_ += characters;
  return at;
}

void Base64Appender::append_groups(const std::uint8_t* bytes, std::size_t n) {
  // n is a multiple of 3: whole groups, no padding.
  EncodeBase64(bytes, reserve(n / 3 * 4), n);
}

void Base64Appender::append(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t n = text.size();
  if (carried_ > 0) {
    // Complete the waiting group first.
    std::uint8_t group[3] = {carry_[0], carry_[1], 0};
    const std::size_t take = std::min(3 - carried_, n);
    std::copy_n(bytes, take, group + carried_);
    if (carried_ + take < 3) {
      std::copy_n(group, carried_ + take, carry_);
      carried_ += take;
      return;
    }
    append_groups(group, 3);
    carried_ = 0;
    bytes += take;
    n -= take;
  }
  const std::size_t whole = n / 3 * 3;
  if (whole > 0) append_groups(bytes, whole);
  carried_ = n - whole;
  std::copy_n(bytes + whole, carried_, carry_);
}

const std::string& Base64Appender::text_from(Repeated& entry, std::size_t start) {
  // A repeated piece holds kRepeatedMinimum bytes or more: its text is never empty once made.
  std::string& text = entry.texts[start];
  if (text.empty()) {
    const std::size_t whole = (entry.bytes->size() - start) / 3 * 3;
    text.resize(whole / 3 * 4);
    EncodeBase64(entry.bytes->data() + start, text.data(), whole);
  }
  return text;
}

void Base64Appender::append_repeated(const std::string& bytes) {
  if (bytes.size() < kRepeatedMinimum) {
    append(bytes);
    return;
  }
  auto it = std::find_if(repeated_.begin(), repeated_.end(), [&](const Repeated& r) { return r.bytes == &bytes; });
  if (it == repeated_.end()) {
    repeated_.push_back(Repeated{&bytes, {}});
    it = std::prev(repeated_.end());
  }
  // The waiting group takes the first one or two bytes; whole groups follow.
  const std::size_t start = carried_ == 0 ? 0 : 3 - carried_;
  append(std::string_view(bytes).substr(0, start));
  const std::string& text = text_from(*it, start);
  std::memcpy(reserve(text.size()), text.data(), text.size());
  const std::size_t tail = (bytes.size() - start) % 3;
  append(std::string_view(bytes).substr(bytes.size() - tail));
}

void Base64Appender::finish() {
  if (carried_ == 0) return;
  EncodeBase64(carry_, reserve(4), carried_);
  carried_ = 0;
}

}  // namespace nimbra::codec
