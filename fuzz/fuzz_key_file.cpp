// Arbitrary bytes as the contents of a key file.
#include <openssl/bio.h>
#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "keys/crypto_scope.h"
#include "keys/private_key_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  nimbra::keys::CryptoScope scope;
  BIO* source = BIO_new_mem_buf(data, static_cast<int>(size));
  if (source == nullptr) return 0;
  auto result = nimbra::keys::convert_private_key_from(source, "12345678a");
  BIO_free(source);
  if (result.code == nimbra::keys::ResultCode::Ok && result.pem.empty()) std::abort();
  ERR_clear_error();
  return 0;
}
