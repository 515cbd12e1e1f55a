// Decrypt takes any host text: hex digits or not, odd lengths, bytes above
// 0x7F. It must never fail once a passphrase is set, and never read or write
// out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nimbra.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const char passphrase[16] = {'f', 'u', 'z', 'z', '\0', '\x01', '\x7f', '\x80',
                                      '\xff', 'p', 'a', 's', 's', '1', '6', '!'};
  if (SetCipherPassphrase(passphrase, 16) != NIMBRA_OK) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The host hands a zero-terminated string: it ends at the first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (Decrypt(text.c_str()) == nullptr) std::abort();
  return 0;
}
