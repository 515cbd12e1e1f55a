#include "interface/result_messages.h"

#include <openssl/err.h>

#include <array>

#include "platform/code_page.h"

namespace nimbra::interface {
namespace {

constexpr std::array<ResultMessage, 11> kMessages = {{
    {"Can't open input file.\r\n", true},
    {"Can't open output file.\r\n", true},
    {"Error reading key.\r\n", true},
    {"Error decrypting key.\r\n", true},
    {"Error converting key.\r\n", true},
    {"Warning: broken key encoding: \r\nNo Octet String in PrivateKey.", false},
    {"Warning: broken key encoding: \r\nDSA parameters included in PrivateKey.", false},
    {"Warning: broken key encoding: \r\nDSA public key include in PrivateKey.", false},
    {"Warning: broken key encoding: \r\nUnknown broken type.", false},
    {"Error get decode data.", false},
    {"Can't open output memory.\r\n", true},
}};

}  // namespace

std::optional<ResultMessage> result_message(int32_t code) noexcept {
  if (code < 1 || code > 11) return std::nullopt;
  return kMessages[static_cast<std::size_t>(code - 1)];
}

std::u16string CryptoErrorText() {
  // The queue is deliberately never cleared: each call takes the oldest entry.
  const unsigned long error = ERR_get_error();
  char buffer[161] = {};
  ERR_error_string_n(error, buffer, sizeof buffer);
  return platform::ansi_to_utf16(buffer);
}

}  // namespace nimbra::interface
