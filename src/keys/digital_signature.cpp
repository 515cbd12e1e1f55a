#include "keys/digital_signature.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <climits>
#include <vector>

#include "codec/base64.h"
#include "keys/crypto_scope.h"
#include "keys/openssl_handles.h"
#include "keys/original_string.h"
#include "platform/code_page.h"

namespace nimbra::keys {
namespace {

// Supplies no password, so an encrypted key fails to load instead of the
// crypto library prompting on a terminal.
int no_password(char*, int, int, void*) { return 0; }

Seal failure(ResultCode code) {
  Seal seal;
  seal.code = code;
  return seal;
}

}  // namespace

Seal SignOriginalString(std::string_view pem_key, std::u16string_view original) {
  std::u16string normalized = NormalizeOriginalString(original);
  const std::string utf8 = platform::utf16_to_utf8(normalized);

  CryptoScope scope;
  BioPtr buffer(BIO_new(BIO_s_mem()));
  if (!buffer) return failure(ResultCode::OpenMemory);
  if (pem_key.size() > INT_MAX) return failure(ResultCode::ReadKey);
  if (!pem_key.empty() && BIO_write(buffer.get(), pem_key.data(), static_cast<int>(pem_key.size())) <= 0)
    return failure(ResultCode::OpenMemory);

  PkeyPtr key(PEM_read_bio_PrivateKey(buffer.get(), nullptr, no_password, nullptr));
  // Only an RSA key makes a PKCS #1 v1.5 seal; anything else would sign with
  // another scheme or not at all.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return failure(ResultCode::ReadKey);

  // The whole UTF-8 text is digested, whatever its length, and the signature
  // buffer is sized for the key, whatever its size.
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context) throw std::bad_alloc();
  std::vector<unsigned char> raw(static_cast<std::size_t>(EVP_PKEY_get_size(key.get())));
  std::size_t raw_length = raw.size();
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_md5(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), raw.data(), &raw_length, reinterpret_cast<const unsigned char*>(utf8.data()),
                     utf8.size()) != 1 ||
      raw_length == 0)
    return failure(ResultCode::ReadKey);

  Seal seal;
  seal.signature.resize(codec::base64_encoded_length(raw_length));
  codec::EncodeBase64(raw.data(), seal.signature.data(), raw_length);
  seal.normalized = std::move(normalized);
  return seal;
}

}  // namespace nimbra::keys
