// Icons with several entries: the largest is drawn, the first of the
// largest size when two share it, whether it is a PNG or a BMP entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/picture_fixtures.h"
#include "picture/byte_reader.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

namespace nimbra::test {
namespace {

struct Entry {
  int width;
  int height;
  std::string bytes;  // a PNG file or a DIB with its AND mask
};

// An icon directory around the entries, in their order.
std::string icon_file(const std::vector<Entry>& entries) {
  std::string out("\0\0\1\0", 4);
  out += static_cast<char>(entries.size());
  out += '\0';
  std::size_t offset = 6 + 16 * entries.size();
  std::string data;
  for (const Entry& e : entries) {
    std::string d(16, '\0');
    d[0] = static_cast<char>(e.width & 0xFF);
    d[1] = static_cast<char>(e.height & 0xFF);
    d[4] = 1;
    d[6] = 32;
    for (int i = 0; i < 4; ++i) {
      d[static_cast<std::size_t>(8 + i)] = static_cast<char>(e.bytes.size() >> (8 * i));
      d[static_cast<std::size_t>(12 + i)] = static_cast<char>(offset >> (8 * i));
    }
    out += d;
    data += e.bytes;
    offset += e.bytes.size();
  }
  return out + data;
}

// The one entry of an icon that ImageMagick made.
std::string only_entry(const std::string& icon) {
  const auto b = bytes_of(icon);
  return icon.substr(picture::le32(b, 18), picture::le32(b, 14));
}

TEST(IconDecoder, DrawsTheFirstOfTheLargestEntries) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const SourcePicture small = pattern_picture(5, 16, 16);
  const SourcePicture large = pattern_picture(24, 32, 32);
  const SourcePicture other = pattern_picture(3, 32, 32);
  const SourcePicture wide = pattern_picture(7, 40, 8);  // fewer pixels than 32 x 32
  const std::string small_png = convert_picture(dir, small, {}, "PNG32:s.png");
  const std::string large_png = convert_picture(dir, large, {}, "PNG32:l.png");
  const std::string other_png = convert_picture(dir, other, {}, "PNG32:o.png");
  const std::string large_bmp = only_entry(convert_picture(dir, large, {}, "ICO:l.ico"));
  const std::string other_bmp = only_entry(convert_picture(dir, other, {}, "ICO:o.ico"));
  const std::string wide_png = convert_picture(dir, wide, {}, "PNG32:w.png");

  const struct {
    const char* name;
    std::vector<Entry> entries;
    const SourcePicture* expected;
  } cases[] = {
      {"PNG entries", {{16, 16, small_png}, {32, 32, large_png}, {32, 32, other_png}, {40, 8, wide_png}}, &large},
      {"BMP entries", {{32, 32, large_bmp}, {16, 16, small_png}, {32, 32, other_bmp}}, &large},
      {"mixed, BMP first", {{32, 32, other_bmp}, {32, 32, large_png}}, &other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string icon = icon_file(c.entries);
    EXPECT_TRUE(same_pixels(picture::decode_icon(bytes_of(icon)), *c.expected));
    EXPECT_FALSE(picture::LoadLogoPicture(bytes_of(icon)).system_decoder);
  }
}

TEST(IconDecoder, RefusesEntriesOutsideTheFile) {
  std::string icon = icon_file({{1, 1, std::string(40, '\0')}});
  icon[18] = '\x7F';  // offset far past the end
  EXPECT_THROW(picture::decode_icon(bytes_of(icon)), picture::PictureError);
  EXPECT_THROW(picture::decode_icon(bytes_of(icon_file({}))), picture::PictureError);
}

}  // namespace
}  // namespace nimbra::test
