#include "keys/seal_digest.h"

#include <openssl/obj_mac.h>

#include <array>
#include <string>

#include "platform/ascii.h"

namespace nimbra::keys {
namespace {

struct DigestRow {
  SealDigest digest;
  std::string_view name;
  int nid;
  const EVP_MD* (*md)();
};

constexpr std::array kDigests = {
    DigestRow{SealDigest::md5, "md5", NID_md5, EVP_md5},
    DigestRow{SealDigest::sha1, "sha1", NID_sha1, EVP_sha1},
    DigestRow{SealDigest::sha256, "sha256", NID_sha256, EVP_sha256},
};
// Rows in the order of the enumeration, which row() indexes.
static_assert([] {
  for (std::size_t i = 0; i < kDigests.size(); ++i)
    if (kDigests[i].digest != static_cast<SealDigest>(i)) return false;
  return true;
}());

const DigestRow& row(SealDigest digest) noexcept { return kDigests[static_cast<std::size_t>(digest)]; }

}  // namespace

std::string_view seal_digest_name(SealDigest digest) noexcept { return row(digest).name; }

SealDigest seal_digest_named(std::string_view name) {
  for (const DigestRow& r : kDigests)
    if (platform::ascii_iequals(name, r.name)) return r.digest;
  throw UnknownDigestError("unknown digest '" + std::string(name) + "': use md5, sha1 or sha256");
}

std::optional<SealDigest> seal_digest_of_nid(int nid) noexcept {
  for (const DigestRow& r : kDigests)
    if (r.nid == nid) return r.digest;
  return std::nullopt;
}

const EVP_MD* seal_digest_md(SealDigest digest) noexcept { return row(digest).md(); }

}  // namespace nimbra::keys
