#include "keys/broken_key_encoding.h"

#include <algorithm>
#include <optional>

namespace nimbra::keys {
namespace {

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kOid = 0x06;
constexpr uint8_t kSequence = 0x30;

// id-dsa, 1.2.840.10040.4.1
constexpr uint8_t kDsaOid[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};

struct Tlv {
  uint8_t tag;
  std::span<const uint8_t> content;
};

// Reads one definite-length DER element from the front of `in`.
std::optional<Tlv> read_tlv(std::span<const uint8_t>& in) noexcept {
  if (in.size() < 2) return std::nullopt;
  const uint8_t tag = in[0];
  std::size_t length = in[1];
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    if (count == 0 || count > 4 || in.size() < 2 + count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | in[2 + i];
    header += count;
  }
  if (in.size() - header < length) return std::nullopt;
  Tlv tlv{tag, in.subspan(header, length)};
  in = in.subspan(header + length);
  return tlv;
}

bool is_dsa_key(std::span<const uint8_t> algorithm, std::optional<Tlv>& parameters) noexcept {
  auto oid = read_tlv(algorithm);
  if (!oid || oid->tag != kOid) return false;
  parameters = algorithm.empty() ? std::nullopt : read_tlv(algorithm);
  return std::equal(oid->content.begin(), oid->content.end(), std::begin(kDsaOid), std::end(kDsaOid));
}

}  // namespace

BrokenKeyEncoding detect_broken_key_encoding(std::span<const uint8_t> der) noexcept {
  auto info = read_tlv(der);
  if (!info || info->tag != kSequence) return BrokenKeyEncoding::None;
  auto fields = info->content;
  auto version = read_tlv(fields);
  auto algorithm = read_tlv(fields);
  auto private_key = read_tlv(fields);
  if (!version || version->tag != kInteger || !algorithm || algorithm->tag != kSequence || !private_key)
    return BrokenKeyEncoding::None;
  if (private_key->tag != kOctetString) return BrokenKeyEncoding::NoOctet;

  std::optional<Tlv> parameters;
  if (!is_dsa_key(algorithm->content, parameters)) return BrokenKeyEncoding::None;
  auto key = private_key->content;
  auto wrapped = read_tlv(key);
  if (!wrapped || wrapped->tag != kSequence) return BrokenKeyEncoding::None;
  auto pair = wrapped->content;
  auto first = read_tlv(pair);
  auto second = read_tlv(pair);
  if (!first || !second || !pair.empty() || second->tag != kInteger) return BrokenKeyEncoding::None;
  if (first->tag == kSequence) return BrokenKeyEncoding::EmbeddedParam;
  if (parameters && parameters->tag == kSequence) return BrokenKeyEncoding::NetscapeDb;
  return BrokenKeyEncoding::None;
}

}  // namespace nimbra::keys
