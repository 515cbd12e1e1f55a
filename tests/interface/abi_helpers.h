// Helpers for tests that call the library only through its C exports.
#pragma once

#include <openssl/err.h>

#include <cstdint>
#include <string>

#include "nimbra.h"

namespace nimbra::test {

// What the crypto library formats for an error code, as the library must.
inline std::string crypto_error_text(unsigned long code) {
  char buffer[161] = {};
  // The size passed in limits the write; a longer text is cut but still ends in a zero byte.
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

inline std::string get_error(int32_t code) {
  // Starting from null lets a call that sets no message show up in the result as the null marker.
  char* message = nullptr;
  GetError(code, &message);
  return message == nullptr ? std::string("<null>") : std::string(message);
}

inline std::string exception_message() {
  char* message = nullptr;
  GetExceptionMessage(&message);
  return message == nullptr ? std::string("<null>") : std::string(message);
}

struct Conversion {
  int32_t code;
  std::string pem;
};

inline Conversion convert(const std::string& file, const std::string& password) {
  char* pem = nullptr;
  int32_t length = -1;
  const int32_t code = DecodePrimaryKeyFromDERToPEM(file.c_str(), password.c_str(), &pem, &length);
  // The output is read only on success, and by the returned length, not up to a zero byte.
  return {code, code == 0 ? std::string(pem, static_cast<std::size_t>(length)) : std::string()};
}

struct Signing {
  int32_t code;
  std::string signature;
  std::string normalized;
  bool original_null;
};

inline Signing sign(const std::string& pem, const std::string& original) {
  std::string copy = original;
  // The library gets the address of this pointer and may change it, so the text is read back
  // through it and not through copy.
  char* text = copy.data();
  char* signature = nullptr;
  int32_t length = -1;
  const int32_t code = DigitalSignature(pem.c_str(), &text, &signature, &length);
  // The null test is made after the call, so it tells whether the pointer came back null, on
  // failure too.
  Signing s{code, {}, {}, text == nullptr};
  if (code == 0) {
    s.signature.assign(signature, static_cast<std::size_t>(length));
    s.normalized = text;
  }
  return s;
}

}  // namespace nimbra::test
