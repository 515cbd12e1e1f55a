// The lenient Base64 decoder on arbitrary text: never more than n / 4 * 3
// bytes, never a read or write out of bounds, and well-formed text round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nimbra::codec;
  const char* text = reinterpret_cast<const char*>(data);
  // Exactly the promised room, so that the sanitizer sees any overrun.
  std::vector<uint8_t> out(base64_decoded_capacity(size));
  const std::size_t written = DecodeBase64(text, out.data(), size);
  if (written > out.size()) std::abort();

  const std::string encoded = EncodeBase64Text(std::string(text, size));
  if (encoded.size() != base64_encoded_length(size)) std::abort();
  if (DecodeBase64Text(encoded) != std::string(text, size)) std::abort();
  return 0;
}
