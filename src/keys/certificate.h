// The issuer's certificate (the tax authority's .cer file): what is printed
// on invoices from it, and whether a private key belongs to it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "keys/openssl_handles.h"
#include "keys/result_code.h"

namespace nimbra::keys {

// Bytes that hold no certificate.
class CertificateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CertificateFacts {
  // "No. Certificado": the serial number's bytes read as ASCII digits (the
  // tax authority encodes its 20-digit numbers so); none when they are not
  // all digits.
  std::optional<std::string> number;
  std::string serial_hex;  // the serial number's bytes as uppercase hexadecimal digits
  // The holder's RFC: the subject's x500UniqueIdentifier up to its " / "
  // (which may be followed by a representative's RFC or CURP); empty without one.
  std::string rfc;
  std::string name;                     // the subject's CN, else O, else name; UTF-8
  std::string valid_from, valid_until;  // UTC, as "2023-05-18T11:43:51Z"
  std::string key_type;                 // "RSA", ...
  int key_bits = 0;
};

// The outcome of matching a private key: the result codes of reading it (those
// of the key conversion), and on Ok whether it is the certificate's key.
struct KeyMatch {
  ResultCode code = ResultCode::Ok;
  bool matches = false;
};

class Certificate {
 public:
  // DER, PEM, or the Base64 text of the DER (as invoices carry it). Throws
  // CertificateError when the bytes hold none of them.
  explicit Certificate(std::string_view bytes);

  CertificateFacts facts() const;

  // Whether the private key of a key file's bytes (see read_private_key) is
  // the one the certificate's public key belongs to.
  KeyMatch match_private_key(std::string_view key_bytes, std::string_view password) const;

  const X509* x509() const noexcept { return x509_.get(); }

 private:
  X509Ptr x509_;
};

}  // namespace nimbra::keys
