/*
 * Overwrites memory through OPENSSL_cleanse, skipping null pointers and zero lengths.
 */
#include "platform/secure_memory.h"

#include <openssl/crypto.h>

namespace nimbra::platform {

void secure_wipe(void* data, std::size_t n) noexcept {
  if (data != nullptr && n != 0) OPENSSL_cleanse(data, n);
}

}  // namespace nimbra::platform
