/*
 * Builds small DER private keys by hand and checks which legacy form the detector reports for
 * each. The helpers nest tag, length and content, so that a case differs from a sound key only in
 * the part under test; damaged or cut input must give None.
 */
#include "keys/broken_key_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbra::keys {
namespace {

// The length goes into a single byte, the short form of DER, so the content must stay below 128
// bytes.
std::string tlv(unsigned char tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
}
std::string seq(const std::string& c) { return tlv(0x30, c); }
// The explicit length keeps the zero byte, at which a plain literal would end.
const std::string kVersion("\x02\x01\x00", 3);
const std::string kRsa = seq(tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01") + std::string("\x05\x00", 2));
const std::string kDsaOid = tlv(0x06, "\x2A\x86\x48\xCE\x38\x04\x01");
const std::string kParams = seq(std::string("\x02\x01\x17\x02\x01\x0B\x02\x01\x04", 9));
const std::string kInt7("\x02\x01\x07", 3);

BrokenKeyEncoding detect(const std::string& der) {
  // The span only views the string's bytes, so `der` must outlive the call.
  return detect_broken_key_encoding(std::span(reinterpret_cast<const uint8_t*>(der.data()), der.size()));
}

TEST(detect_broken_key_encoding, RecognisesTheLegacyForms) {
  const std::pair<std::string, BrokenKeyEncoding> cases[] = {
      {seq(kVersion + kRsa + tlv(0x04, seq(kInt7))), BrokenKeyEncoding::None},
      {seq(kVersion + kRsa + seq(kInt7)), BrokenKeyEncoding::NoOctet},
      {seq(kVersion + seq(kDsaOid + std::string("\x05\x00", 2)) + tlv(0x04, seq(kParams + kInt7))),
       BrokenKeyEncoding::EmbeddedParam},
      {seq(kVersion + seq(kDsaOid + kParams) + tlv(0x04, seq(kInt7 + kInt7))), BrokenKeyEncoding::NetscapeDb},
      {seq(kVersion + seq(kDsaOid + kParams) + tlv(0x04, kInt7)), BrokenKeyEncoding::None},  // sound DSA
      {"", BrokenKeyEncoding::None},
      {std::string("\x30\x84\xFF\xFF\xFF\xFF", 6), BrokenKeyEncoding::None},  // length beyond the data
      {std::string("\x30\x80\x00\x00", 4), BrokenKeyEncoding::None},          // indefinite length
      {seq(kVersion), BrokenKeyEncoding::None},
  };
  for (const auto& [der, expected] : cases) EXPECT_EQ(detect(der), expected);
}

}  // namespace
}  // namespace nimbra::keys
