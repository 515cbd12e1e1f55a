// The key of the latest seal made on a thread, kept parsed next to a copy of
// the PEM text it was read from: a host that seals invoice after invoice with
// one key then pays for the RSA operation, not for reading the key and
// setting it up for its first private operation every time.
#pragma once

#include <openssl/evp.h>

#include <string_view>

#include "keys/openssl_handles.h"
#include "platform/secure_memory.h"

namespace nimbra::keys {

class SealKeyCache {
 public:
  SealKeyCache();
  ~SealKeyCache();
  SealKeyCache(const SealKeyCache&) = delete;
  SealKeyCache& operator=(const SealKeyCache&) = delete;

  // The key read from exactly the text `pem`, or null.
  EVP_PKEY* find(std::string_view pem) const noexcept;

  // Keeps `key`, read from `pem`, in place of the key kept so far (which is
  // freed, its text wiped). Without memory for the copy of the text the cache
  // stays as it was and `key` is freed.
  void keep(std::string_view pem, PkeyPtr key) noexcept;

  // Frees the key and wipes its text.
  void release() noexcept;

 private:
  platform::SecretBytes pem_;  // wiped when replaced or released
  PkeyPtr key_;
  bool keeps_keys_ = false;  // false when the crypto library's clean-up could not be hooked
};

// The calling thread's cache: never shared with another thread, released with
// the thread's other objects (its result slots) when the thread ends, or when
// the crypto library cleans up, whichever comes first.
SealKeyCache& this_thread_seal_key_cache();

}  // namespace nimbra::keys
