// The result codes of the key and signature services and their messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra::interface {

struct ResultMessage {
  std::string_view text;     // ASCII, with its own trailing "\r\n" where it has one
  bool appends_crypto_error; // codes 1..5 and 11
};

// The message of a code 1..11, or nothing for any other code.
std::optional<ResultMessage> result_message(int32_t code) noexcept;

// The oldest error on this thread's crypto error queue (taken off the queue),
// formatted into 161 bytes as the crypto library formats it, as UTF-16.
// An empty queue formats the error code 0.
std::u16string CryptoErrorText();

}  // namespace nimbra::interface
