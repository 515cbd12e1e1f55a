// The bitmap decoder beyond what ImageMagick writes (top-down rows, RLE4,
// skipped run-length pixels), and its refusals: the message for each kind of
// damage, and no allocation for a picture the data cannot fill.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_fixtures.h"
#include "picture/byte_reader.h"
#include "picture/picture_decoder.h"

namespace nimbra::test {
namespace {

using picture::decode_bitmap;
using picture::PictureError;
using platform::RgbColor;

// Builds bitmap files byte by byte in strings, decodes them and compares either the pixels or the
// text of the refusal. Numbers are stored low byte first by the two put functions, and the file
// builder uses them to fill the header around a palette and pixel data. A small RLE4 encoder
// supplies compressed rows. The refusal tests start from one accepted file and mostly change a
// single field, so the message can be traced to that change.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
// The low half goes first. A negative size arrives cast to unsigned and so is stored in two's
// complement, which is how a top-down height is given.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// File header and BITMAPINFOHEADER, `palette` entries, then `pixels`.
std::string bmp_file(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t compression,
                     const std::vector<RgbColor>& palette, const std::string& pixels) {
  // 14 bytes of file header and 40 of info header; fields not set below stay zero.
  std::string f(54, '\0');
  f[0] = 'B';
  f[1] = 'M';
  for (const RgbColor& c : palette) f += std::string{static_cast<char>(c.blue), static_cast<char>(c.green),
                                                     static_cast<char>(c.red), '\0'};
  // Taken before the pixels are appended, so it is the pixel offset: 54 plus 4 for each palette
  // entry. The total size at offset 2 has to wait until they are in.
  put32(f, 10, static_cast<std::uint32_t>(f.size()));
  f += pixels;
  put32(f, 2, static_cast<std::uint32_t>(f.size()));
  put32(f, 14, 40);
  put32(f, 18, static_cast<std::uint32_t>(width));
  put32(f, 22, static_cast<std::uint32_t>(height));
  put16(f, 26, 1);
  put16(f, 28, bits);
  put32(f, 30, compression);
  put32(f, 46, static_cast<std::uint32_t>(palette.size()));
  return f;
}

// Turns the outcome into text so that a table can compare it. Only PictureError is caught; any
// other exception, such as a failed allocation, escapes and fails the test.
std::string message_of(const std::string& bytes) {
  try {
    decode_bitmap(bytes_of(bytes));
  } catch (const PictureError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(BitmapDecoder, TopDownRowsAsImageMagicksBottomUpOnes) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  for (const char* type : {"truecolor", "palette"}) {
    SCOPED_TRACE(type);
    TempDir dir;
    const SourcePicture source = pattern_picture(24);
    std::string file = convert_picture(dir, source, {"-type", type, "-compress", "none"}, "BMP3:b.bmp");
    // Negate the height and reverse the rows: the same picture, top-down.
    const auto offset = picture::le32(bytes_of(file), 10);
    const auto bits = picture::le16(bytes_of(file), 28);
    // Rows are padded to a multiple of four bytes: two pixels of 24 bits are 48 bits, (48 + 31) /
    // 32 = 2 words, so 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(source.width) * bits + 31) / 32 * 4;
    std::string rows;
    for (int y = source.height - 1; y >= 0; --y) rows += file.substr(offset + static_cast<std::size_t>(y) * stride, stride);
    // The replacement has the same length, so the offset and sizes in the header stay right.
    file.replace(offset, rows.size(), rows);
    put32(file, 22, static_cast<std::uint32_t>(-source.height));
    EXPECT_TRUE(same_pixels(decode_bitmap(bytes_of(file)), source));
  }
}

// RLE4 as the format defines it: encoded runs (two alternating indices),
// absolute runs padded to 16 bits, end of line, end of bitmap.
std::string rle4(const std::vector<std::vector<unsigned>>& rows_bottom_up) {
  // Indices must be below 16, since two are packed into each byte.
  std::string out;
  for (const auto& row : rows_bottom_up) {
    std::size_t x = 0;
    while (x < row.size()) {
      std::size_t run = 1;
      while (x + run < row.size() && run < 255 && row[x + run] == row[x]) ++run;
      // Fewer than three remaining pixels must be an encoded run, because after a zero byte the
      // counts 0, 1 and 2 mean end of line, end of bitmap and delta. The row 5 5 5 7 gives 03 55
      // and then 01 77.
      if (run >= 3 || row.size() - x < 3) {
        out += static_cast<char>(run);
        out += static_cast<char>(row[x] << 4 | row[x]);
        x += run;
        continue;
      }
      // At least three pixels are left here, so n is 3 to 8 and cannot be mistaken for one of
      // those codes.
      std::size_t n = std::min<std::size_t>(row.size() - x, 8);
      out += '\0';
      out += static_cast<char>(n);
      std::string packed;
      for (std::size_t i = 0; i < n; i += 2)
        packed += static_cast<char>(row[x + i] << 4 | (i + 1 < n ? row[x + i + 1] : 0));
      // Five pixels pack into three bytes, the last with an empty low half, and need one zero byte
      // more to end on 16 bits.
      if (packed.size() % 2) packed += '\0';
      out += packed;
      x += n;
    }
    // The length is given because the literal contains NULs, at which a plain conversion would
    // stop.
    out += std::string("\0\0", 2);
  }
  out += std::string("\0\1", 2);
  return out;
}

TEST(BitmapDecoder, Rle4RunsAndAbsoluteRuns) {
  const SourcePicture source = pattern_picture(8);
  std::vector<RgbColor> palette;
  std::vector<std::vector<unsigned>> rows;
  // Goes from the last row up, the order in which a file with a positive height stores them.
  for (int y = source.height - 1; y >= 0; --y) {
    std::vector<unsigned> row;
    for (int x = 0; x < source.width; ++x) {
      const RgbColor c = source.over_white(x, y);
      // Colours get their index in order of first appearance, and insert returns the new entry, so
      // the index is right in both cases.
      auto it = std::find(palette.begin(), palette.end(), c);
      if (it == palette.end()) it = palette.insert(palette.end(), c);
      row.push_back(static_cast<unsigned>(it - palette.begin()));
    }
    // Long runs too, to mix both kinds of code.
    if (y == 2) row.assign(row.size(), 3);
    rows.push_back(row);
  }
  // Row 2 was overwritten with index 3 above, so the expected picture gets the same colour there.
  SourcePicture expected = source;
  for (int x = 0; x < source.width; ++x) {
    const RgbColor c = palette[3];
    expected.pixels[static_cast<std::size_t>(2 * source.width + x)] = {c.red, c.green, c.blue, 255};
  }
  const std::string data = rle4(rows);
  EXPECT_TRUE(same_pixels(decode_bitmap(bytes_of(bmp_file(source.width, source.height, 4, 2, palette, data))), expected));
}

TEST(BitmapDecoder, RunLengthPixelsSkippedByDeltaStayWhite) {
  // Entry 0 is deliberately not white: a skipped pixel filled with index 0 would show up as (10,
  // 20, 30).
  const std::vector<RgbColor> palette{{10, 20, 30}, {200, 0, 0}};
  // 4 x 2, bottom row first: two red pixels, a delta of (1, 1), one pixel,
  // then the end of the bitmap.
  const std::string data("\x02\x01\x00\x02\x01\x01\x01\x00\x00\x01", 10);
  // The run covers x = 0 and 1 of the bottom row, y = 1. The delta moves from x = 2 to 3 and one
  // row up, so the single pixel of index 0 lands at (3, 0).
  const platform::RgbBitmap b = decode_bitmap(bytes_of(bmp_file(4, 2, 8, 1, palette, data)));
  EXPECT_EQ(b.pixel(0, 1), (RgbColor{200, 0, 0}));
  EXPECT_EQ(b.pixel(1, 1), (RgbColor{200, 0, 0}));
  EXPECT_EQ(b.pixel(2, 1), platform::kWhite);
  EXPECT_EQ(b.pixel(3, 0), (RgbColor{10, 20, 30}));
  EXPECT_EQ(b.pixel(0, 0), platform::kWhite);
}

TEST(BitmapDecoder, RefusalsNameTheirCause) {
  const std::string pixels(8, '\0');  // one row of two 24-bit pixels, padded to 8 bytes
  const std::string good = bmp_file(2, 1, 24, 0, {}, pixels);
  // Without this the refusals below would prove nothing, as the unchanged file might be refused
  // too.
  ASSERT_EQ(message_of(good), "(accepted)");
  // Planes and bits are neighbouring 16-bit fields, so they need the narrow write; 32 bits at
  // offset 26 would also clear the bit count at 28.
  auto with = [&](std::size_t at, std::uint32_t value, bool wide = true) {
    std::string f = good;
    if (wide) put32(f, at, value);
    else put16(f, at, value);
    return f;
  };
  const std::string not_valid = "Bitmap image is not valid";
  const std::string read_error = "Stream read error";
  // The size limit is tested from both sides. At four bytes a pixel 8192 x 8192 is 268435456
  // bytes, exactly 256 MiB, and passes the limit to fail on its missing rows; 8193 x 8193 is
  // 268500996 and is too large. The height of -2^31 has no positive 32-bit counterpart, so its
  // message shows that it is negated in a wider type. The colour table is cut at 58 bytes, after
  // the first of its two entries.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"no bytes", "", read_error},
      {"13 bytes", good.substr(0, 13), read_error},
      {"file header only", good.substr(0, 14), read_error},
      {"info header cut short", good.substr(0, 40), read_error},
      {"14 bytes without BM", std::string(14, 'A'), not_valid},
      {"BA signature", "BA" + good.substr(2), not_valid},
      {"header size 41", with(14, 41), not_valid},
      {"header size 0", with(14, 0), not_valid},
      {"planes 2", with(26, 2, false), not_valid},
      {"7 bits", with(28, 7, false), not_valid},
      {"JPEG compression", with(30, 4), not_valid},
      {"RLE8 at 24 bits", with(30, 1), not_valid},
      {"bit fields at 24 bits", with(30, 3), not_valid},
      {"width 0", with(18, 0), not_valid},
      {"negative width", with(18, 0xFFFFFFFE), not_valid},
      {"pixel data cut short", good.substr(0, good.size() - 1), read_error},
      {"pixel offset past the end", with(10, 1000), read_error},
      {"pixel offset inside the header", with(10, 20), not_valid},
      {"colour table cut short", bmp_file(2, 1, 8, 0, {{1, 2, 3}, {4, 5, 6}}, "").substr(0, 58), read_error},
      {"top-down run-length", bmp_file(2, -1, 8, 1, {{1, 2, 3}}, std::string("\0\1", 2)), not_valid},
      {"wider than 10000", with(18, 10001), "Picture too large: 10001 x 1 pixels (at most 10000 x 10000 and 256 MiB)"},
      {"over 256 MiB", bmp_file(8193, 8193, 24, 0, {}, ""),
       "Picture too large: 8193 x 8193 pixels (at most 10000 x 10000 and 256 MiB)"},
      {"height of -2^31", with(22, 0x80000000U), "Picture too large: 2 x 2147483648 pixels (at most 10000 x 10000 and 256 MiB)"},
      // Within the limits but without its 201 MB of rows: refused before allocating.
      {"8192 x 8192 without rows", bmp_file(8192, 8192, 24, 0, {}, ""), read_error},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.bytes), c.message) << c.name;
}

TEST(BitmapDecoder, TenThousandPixelsWideIsWithinTheLimit) {
  // Three bytes a pixel make 30000, already a multiple of four, so the row needs no padding.
  const std::string row(30000, '\xFF');
  const platform::RgbBitmap b = decode_bitmap(bytes_of(bmp_file(10000, 1, 24, 0, {}, row)));
  EXPECT_EQ(b.width(), 10000);
  // The last column shows that the row was read to its end.
  EXPECT_EQ(b.pixel(9999, 0), platform::kWhite);
}

}  // namespace
}  // namespace nimbra::test
