// The digests a seal is made over: MD5 (the original seal), SHA-1 and SHA-256
// (the later invoice versions).
#pragma once

#include <openssl/evp.h>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace nimbra::keys {

enum class SealDigest { md5, sha1, sha256 };

// A digest name that is none of "md5", "sha1", "sha256".
class UnknownDigestError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// "md5", "sha1" or "sha256".
std::string_view seal_digest_name(SealDigest digest) noexcept;

// The digest of a name as seal_digest_name gives it, ASCII case ignored.
// Throws UnknownDigestError for any other name.
SealDigest seal_digest_named(std::string_view name);

// The digest whose object identifier has this crypto library NID, if any.
std::optional<SealDigest> seal_digest_of_nid(int nid) noexcept;

const EVP_MD* seal_digest_md(SealDigest digest) noexcept;

}  // namespace nimbra::keys
