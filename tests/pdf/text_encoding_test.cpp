// Plain ASCII text skips the code page conversion: the bytes must be those
// the conversion gives, in every encoding the fast path takes.
#include "pdf/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra::pdf {
namespace {

// Runs the same texts through the direct route and through the full conversion, and requires equal
// bytes and an equal predicted size in each listed encoding. A second test fixes which encodings
// may copy ASCII unchanged.
const TextEncoding kEncodings[] = {TextEncoding::ASCIIEncoding,  TextEncoding::BigEndianUnicodeEncoding,
                                   TextEncoding::DefaultEncoding, TextEncoding::UnicodeEncoding,
                                   TextEncoding::UTF7Encoding,    TextEncoding::UTF8Encoding,
                                   TextEncoding::FontCodePageEncoding};

TEST(TextEncodingAsciiPath, GivesTheBytesOfTheConversion) {
  std::u16string every_ascii;
  // Built in a loop so that the NUL and the other control characters are covered, along with the
  // plus sign that UTF-7 writes differently.
  for (char16_t c = 0; c < 0x80; ++c) every_ascii.push_back(c);
  const std::vector<std::u16string> texts = {
      u"",
      u"BT",
      u" 1 0 0 1 56 771 Tm (FACTURA) Tj",
      u"0.50 0.00 1.00 rg",
      u"(a\\(b\\)c) +-~{}[]<>",
      u"\r\n",
      every_ascii,
      // Just past ASCII: these take the conversion.
      u"M\u00E9xico",
      u"\u007F\u0080",
      u"\u00FF",
      u"\u20AC 100",
      u"\xD83D\xDE00"};
  for (const TextEncoding encoding : kEncodings) {
    for (const std::u16string& text : texts) {
      SCOPED_TRACE(static_cast<int>(encoding));
      const std::string converted = encode_text_converted(text, encoding);
      EXPECT_EQ(encode_text(text, encoding), converted);
      EXPECT_EQ(encoded_size(text, encoding), converted.size());
      // The prefix shows that accepted text is appended, not assigned, and that a refusal leaves
      // the string as it was.
      std::string appended = "prefix";
      if (append_plain_ascii(appended, text, encoding)) {
        // This holds one way only: taking the text implies a byte-for-byte encoding, but such an
        // encoding still refuses text beyond ASCII.
        EXPECT_TRUE(writes_ascii_as_is(encoding));
        EXPECT_EQ(appended, "prefix" + converted);
      } else {
        EXPECT_EQ(appended, "prefix");
      }
    }
  }
}

TEST(TextEncodingAsciiPath, TakesOnlyAsciiTextInByteForByteEncodings) {
  EXPECT_TRUE(writes_ascii_as_is(TextEncoding::ASCIIEncoding));
  EXPECT_TRUE(writes_ascii_as_is(TextEncoding::UTF8Encoding));
  EXPECT_TRUE(writes_ascii_as_is(TextEncoding::FontCodePageEncoding));
  EXPECT_FALSE(writes_ascii_as_is(TextEncoding::UnicodeEncoding));
  EXPECT_FALSE(writes_ascii_as_is(TextEncoding::UTF7Encoding));  // "+" is "+-"
  std::string out;
  // The first two letters are ASCII, so an empty result shows that nothing is appended before the
  // refusal.
  EXPECT_FALSE(append_plain_ascii(out, u"Se\u00F1or", TextEncoding::ASCIIEncoding));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace nimbra::pdf
