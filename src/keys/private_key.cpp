#include "keys/private_key.h"

#include <openssl/pem.h>

#include <climits>

#include "keys/private_key_conversion.h"

namespace nimbra::keys {
namespace {

// Supplies no password, so an encrypted key fails to load instead of the
// crypto library prompting on a terminal.
int no_password(char*, int, int, void*) { return 0; }

}  // namespace

bool is_pem_text(std::string_view bytes) noexcept { return bytes.find("-----BEGIN ") != std::string_view::npos; }

PrivateKey read_pem_private_key(std::string_view pem) {
  BioPtr buffer(BIO_new(BIO_s_mem()));
  if (!buffer) return failure<PrivateKey>(ResultCode::OpenMemory);
  if (pem.size() > INT_MAX) return failure<PrivateKey>(ResultCode::ReadKey);
  if (!pem.empty() && BIO_write(buffer.get(), pem.data(), static_cast<int>(pem.size())) <= 0)
    return failure<PrivateKey>(ResultCode::OpenMemory);
  PrivateKey result;
  result.key.reset(PEM_read_bio_PrivateKey(buffer.get(), nullptr, no_password, nullptr));
  if (!result.key) result.code = ResultCode::ReadKey;
  return result;
}

PrivateKey read_private_key(std::string_view bytes, std::string_view password) {
  if (is_pem_text(bytes)) return read_pem_private_key(bytes);
  if (bytes.size() > INT_MAX) return failure<PrivateKey>(ResultCode::ReadKey);
  BioPtr source(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!source) return failure<PrivateKey>(ResultCode::OpenMemory);
  return decrypt_private_key_from(source.get(), password);
}

}  // namespace nimbra::keys
