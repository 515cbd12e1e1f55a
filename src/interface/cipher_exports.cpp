// The string cipher's C exports: the host's ANSI text goes to UTF-16, through
// EncryptText / DecryptText, and back to the ANSI code page into the calling
// thread's result slot of the export.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cipher/cipher_passphrase.h"
#include "cipher/code_page_table.h"
#include "cipher/string_cipher.h"
#include "interface/export_guard.h"
#include "interface/host_text.h"
#include "interface/result_slot.h"
#include "platform/thread_storage.h"
#include "nimbra.h"

using nimbra::interface::guarded_export;
using nimbra::interface::ResultSlot;
using nimbra::interface::host_text;

namespace {

// This file's result slots of the calling thread.
struct CipherSlots {
  ResultSlot encrypt;
  ResultSlot decrypt;
};
CipherSlots& slots() { return nimbra::platform::per_thread<CipherSlots>(); }

}  // namespace

extern "C" {

NIMBRA_API char* NIMBRA_CALL Encrypt(const char* Text) {
  return guarded_export<char*>(nullptr, [&] {
    const std::u16string armoured = nimbra::cipher::EncryptText(nimbra::cipher::ansi_text_to_utf16(host_text(Text)));
    return slots().encrypt.store(nimbra::cipher::utf16_to_ansi_text(armoured));
  });
}

NIMBRA_API char* NIMBRA_CALL Decrypt(const char* Text) {
  return guarded_export<char*>(nullptr, [&] {
    const std::u16string plain = nimbra::cipher::DecryptText(nimbra::cipher::ansi_text_to_utf16(host_text(Text)));
    return slots().decrypt.store(nimbra::cipher::utf16_to_ansi_text(plain));
  });
}

NIMBRA_API int32_t NIMBRA_CALL SetCipherPassphrase(const char* Bytes, int32_t Length) {
  return guarded_export<int32_t>(NIMBRA_EXCEPTION, [&] {
    if (Length != 16)
      throw std::invalid_argument("Cipher passphrase must be 16 bytes long, not " + std::to_string(Length));
    if (Bytes == nullptr) throw std::invalid_argument("Cipher passphrase must be 16 bytes long, not a null pointer");
    nimbra::cipher::SetCipherPassphrase(std::string_view(Bytes, 16));
    return int32_t{NIMBRA_OK};
  });
}

}  // extern "C"
