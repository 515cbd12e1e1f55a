#include "keys/seal_key_cache.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/thread_storage.h"

namespace nimbra::keys {
namespace {

// Every thread's cache, so that the crypto library's clean-up frees the kept
// keys while it can: on Windows it runs at exit before the thread objects of
// the threads still alive (the host's main thread) are released, and a host
// may call it before its threads end. Hooking it keeps this library loaded
// until the process ends, as the crypto library keeps itself.
struct Caches {
  std::mutex mutex;
  std::vector<SealKeyCache*> all;
  bool cleanup_hooked = false;
};

// Never destroyed: thread objects may be released after static destructors.
Caches& caches() {
  static Caches* const instance = new Caches();
  return *instance;
}

void release_every_cache() {
  Caches& c = caches();
  const std::lock_guard lock(c.mutex);
  for (SealKeyCache* cache : c.all) cache->release();
}

}  // namespace

SealKeyCache::SealKeyCache() {
  Caches& c = caches();
  const std::lock_guard lock(c.mutex);
  if (!c.cleanup_hooked) c.cleanup_hooked = OPENSSL_atexit(&release_every_cache) == 1;
  c.all.push_back(this);
  keeps_keys_ = c.cleanup_hooked;
}

SealKeyCache::~SealKeyCache() {
  Caches& c = caches();
  const std::lock_guard lock(c.mutex);
  c.all.erase(std::find(c.all.begin(), c.all.end(), this));
  release();
}

EVP_PKEY* SealKeyCache::find(std::string_view pem) const noexcept {
  if (!key_ || std::string_view(pem_.data(), pem_.size()) != pem) return nullptr;
  return key_.get();
}

void SealKeyCache::keep(std::string_view pem, PkeyPtr key) noexcept {
  if (!keeps_keys_) return;
  platform::SecretBytes copy;
  try {
    copy = platform::make_secret(pem);
  } catch (const std::bad_alloc&) {
    return;
  }
  key_ = std::move(key);
  pem_.swap(copy);  // the old text is wiped as `copy` releases it
}

void SealKeyCache::release() noexcept {
  key_.reset();
  platform::SecretBytes().swap(pem_);
}

SealKeyCache& this_thread_seal_key_cache() { return platform::per_thread<SealKeyCache>(); }

}  // namespace nimbra::keys
