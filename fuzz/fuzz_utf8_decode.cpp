// Arbitrary bytes through the decoder of well-formed UTF-8: it must answer
// exactly when the system converter finds the bytes valid, and then give the
// UTF-16 that the converter encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/code_page.h"
#include "platform/utf8_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string decoded;
  const bool well_formed = nimbra::platform::append_well_formed_utf8(bytes, decoded);
  if (well_formed != nimbra::platform::is_valid_utf8(bytes)) std::abort();
  if (well_formed && nimbra::platform::utf16_to_utf8(decoded) != bytes) std::abort();
  if (!well_formed && !decoded.empty()) std::abort();
  return 0;
}
