// Arbitrary bytes as the PEM key text of DigitalSignature, through the export.
#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nimbra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string pem(reinterpret_cast<const char*>(data), size);  // stops at the first zero, as a host string
  std::string original = "||2.0|A|1|2010-05-03T14:11:36|";
  char* text = original.data();
  char* signature = nullptr;
  int32_t length = -1;
  const int32_t code = DigitalSignature(pem.c_str(), &text, &signature, &length);
  if (code == 0 && (signature == nullptr || length <= 0 || text == nullptr)) std::abort();
  if (code != 0 && text != nullptr) std::abort();
  ERR_clear_error();
  return 0;
}
