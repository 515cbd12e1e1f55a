#include "keys/seal_key_cache.h"

#include <new>
#include <utility>

#include "platform/thread_storage.h"

namespace nimbra::keys {

EVP_PKEY* SealKeyCache::find(std::string_view pem) const noexcept {
  if (!key_ || std::string_view(pem_.data(), pem_.size()) != pem) return nullptr;
  return key_.get();
}

void SealKeyCache::keep(std::string_view pem, PkeyPtr key) noexcept {
  platform::SecretBytes copy;
  try {
    copy = platform::make_secret(pem);
  } catch (const std::bad_alloc&) {
    return;
  }
  key_ = std::move(key);
  pem_.swap(copy);  // the old text is wiped as `copy` releases it
}

SealKeyCache& this_thread_seal_key_cache() { return platform::per_thread<SealKeyCache>(); }

}  // namespace nimbra::keys
