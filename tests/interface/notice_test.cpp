// The host's notice handler through the C interface: a logo that the system
// decoder takes (TIFF) sends "Imagen Correcta" once per call, other formats
// send nothing, and without a handler nothing is sent. The pictures are
// written byte by byte, so the test needs no tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "invoice/invoice_packets.h"
#include "nimbra.h"
#include "support/base64_text.h"

namespace nimbra::test {
namespace {

class Bytes {
 public:
  Bytes& u8(unsigned v) { text_.push_back(static_cast<char>(v & 0xFF)); return *this; }
  Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& raw(const std::string& s) { text_ += s; return *this; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// 2 x 2 pixels, uncompressed RGB, one strip.
std::string tiff_picture() {
  Bytes b;
  b.raw("II*").u8(0).u32(8);
  struct Entry { unsigned tag, type; std::uint32_t count, value; };
  const std::vector<Entry> entries = {
      {256, 3, 1, 2},   {257, 3, 1, 2}, {258, 3, 3, 134}, {259, 3, 1, 1}, {262, 3, 1, 2},
      {273, 4, 1, 140}, {277, 3, 1, 3}, {278, 3, 1, 2},   {279, 4, 1, 12}, {284, 3, 1, 1}};
  b.u16(static_cast<unsigned>(entries.size()));
  for (const Entry& e : entries) {
    b.u16(e.tag).u16(e.type).u32(e.count);
    if (e.type == 3 && e.count == 1) b.u16(e.value).u16(0); else b.u32(e.value);
  }
  b.u32(0);                    // no next directory; 134 bytes so far
  b.u16(8).u16(8).u16(8);      // bits per sample
  b.raw(std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
  return b.text();
}

// 2 x 2 pixels, 24 bits, bottom-up rows padded to 4 bytes.
std::string bmp_picture() {
  Bytes b;
  b.raw("BM").u32(70).u32(0).u32(54);
  b.u32(40).u32(2).u32(2).u16(1).u16(24).u32(0).u32(16).u32(2835).u32(2835).u32(0).u32(0);
  for (int row = 0; row < 2; ++row) b.raw(std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
  return b.text();
}

std::vector<std::string> notices;
void NIMBRA_CALL on_notice(const char* text) { notices.emplace_back(text); }

std::string generate_with_logo(const std::string& picture) {
  const std::string header = header_packet(), detail = detail_packet(1), logo = base64_of(picture);
  char* pdf = nullptr;
  int64_t length = 0;
  const char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), "CIEN PESOS", "||1.0|A|123||", logo.c_str(),
                                          static_cast<int64_t>(logo.size()), &pdf, &length);
  return message == nullptr ? "<null>" : message;
}

class Notices : public ::testing::Test {
 protected:
  void SetUp() override { notices.clear(); }
  void TearDown() override { SetNoticeHandler(nullptr); }
};

TEST_F(Notices, SystemDecoderLogoSendsOneNoticePerCall) {
  SetNoticeHandler(on_notice);
  ASSERT_EQ(generate_with_logo(tiff_picture()), "");
  EXPECT_EQ(notices, std::vector<std::string>{"Imagen Correcta"});
  ASSERT_EQ(generate_with_logo(tiff_picture()), "");
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(Notices, OtherFormatsSendNothing) {
  SetNoticeHandler(on_notice);
  ASSERT_EQ(generate_with_logo(bmp_picture()), "");
  EXPECT_TRUE(notices.empty());
}

TEST_F(Notices, NothingWithoutOrAfterClearingTheHandler) {
  ASSERT_EQ(generate_with_logo(tiff_picture()), "");
  SetNoticeHandler(on_notice);
  SetNoticeHandler(nullptr);
  ASSERT_EQ(generate_with_logo(tiff_picture()), "");
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace nimbra::test
