#include "keys/digital_signature.h"

#include <openssl/rsa.h>

#include <new>
#include <utility>
#include <vector>

#include "codec/base64.h"
#include "keys/crypto_scope.h"
#include "keys/openssl_handles.h"
#include "keys/original_string.h"
#include "keys/private_key.h"
#include "keys/seal_key_cache.h"
#include "platform/code_page.h"

namespace nimbra::keys {

Seal SignOriginalString(std::string_view pem_key, std::u16string_view original, SealDigest digest) {
  std::u16string normalized = NormalizeOriginalString(original);
  const std::string utf8 = platform::utf16_to_utf8(normalized);

  CryptoScope scope;
  // A key read here goes into the thread's cache once it has made a seal; a
  // text that fails, or whose key cannot seal, leaves the cache as it was.
  SealKeyCache& cache = this_thread_seal_key_cache();
  PkeyPtr read_now;
  EVP_PKEY* key = cache.find(pem_key);
  if (key == nullptr) {
    PrivateKey read = read_pem_private_key(pem_key);
    if (read.code != ResultCode::Ok) return failure<Seal>(read.code);
    // Only an RSA key makes a PKCS #1 v1.5 seal; anything else would sign
    // with another scheme or not at all.
    if (EVP_PKEY_get_base_id(read.key.get()) != EVP_PKEY_RSA) return failure<Seal>(ResultCode::ReadKey);
    read_now = std::move(read.key);
    key = read_now.get();
  }

  // The whole UTF-8 text is digested, whatever its length, and the signature
  // buffer is sized for the key, whatever its size.
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context) throw std::bad_alloc();
  std::vector<unsigned char> raw(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
  std::size_t raw_length = raw.size();
  if (EVP_DigestSignInit(context.get(), nullptr, seal_digest_md(digest), nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), raw.data(), &raw_length, reinterpret_cast<const unsigned char*>(utf8.data()),
                     utf8.size()) != 1 ||
      raw_length == 0)
    return failure<Seal>(ResultCode::ReadKey);
  if (read_now) cache.keep(pem_key, std::move(read_now));

  Seal seal;
  seal.signature.resize(codec::base64_encoded_length(raw_length));
  codec::EncodeBase64(raw.data(), seal.signature.data(), raw_length);
  seal.normalized = std::move(normalized);
  return seal;
}

}  // namespace nimbra::keys
