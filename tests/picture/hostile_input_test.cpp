// Damaged and oversized pictures: every decoder refuses them with a
// PictureError (never a crash, an out-of-bounds access under the sanitizers,
// or another exception), and the size limits hold in every format.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/picture_fixtures.h"
#include "picture/picture_decoder.h"
#include "picture/logo_picture.h"

namespace nimbra::test {
namespace {

using picture::PictureError;

// Accepted, or refused by a decoder: anything else fails the test.
void expect_handled(const std::string& bytes, const std::string& what) {
  try {
    const picture::LogoPicture logo = picture::LoadLogoPicture(bytes_of(bytes));
    EXPECT_LE(logo.bitmap.width(), picture::kMaxPictureSide) << what;
    EXPECT_LE(logo.bitmap.height(), picture::kMaxPictureSide) << what;
  } catch (const PictureError&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": " << e.what();
  }
}

// The fuzzing seeds: a tiny picture in every format and variant.
std::vector<std::filesystem::path> seeds() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(NIMBRA_PICTURE_SEEDS)) files.push_back(entry.path());
  return files;
}

TEST(HostileInput, EveryTruncationAndByteFlipOfEveryFormat) {
  const auto files = seeds();
  ASSERT_GE(files.size(), 15U);
  for (const auto& path : files) {
    const std::string whole = read_file(path.string());
    const std::string name = path.filename().string();
    for (std::size_t n = 0; n < whole.size(); ++n) expect_handled(whole.substr(0, n), name + " cut to " + std::to_string(n));
    for (std::size_t i = 0; i < whole.size(); ++i) {
      std::string damaged = whole;
      damaged[i] = static_cast<char>(damaged[i] ^ (i % 2 ? 0xFF : 0x80));
      expect_handled(damaged, name + " flipped at " + std::to_string(i));
    }
  }
}

std::string size_message(std::int64_t w, std::int64_t h) {
  return "Picture too large: " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels (at most 10000 x 10000 and 256 MiB)";
}

template <class Decoder>
std::string refusal(Decoder decode, const std::string& bytes) {
  try {
    decode(bytes_of(bytes), picture::PictureWindow{});
  } catch (const PictureError& e) {
    return e.what();
  }
  return "(accepted)";
}

// 10 001 pixels wide is refused and 10 000 accepted, in every format that
// ImageMagick writes.
TEST(HostileInput, SideLimitInEveryFormat) {
  if (!imagemagick()) GTEST_SKIP() << "ImageMagick not installed";
  using Decoder = platform::RgbBitmap (*)(std::span<const std::uint8_t>, picture::PictureWindow);
  const struct {
    const char* output;
    Decoder decode;
  } formats[] = {
      {"PNG24:p.png", picture::decode_png},   {"JPEG:j.jpg", picture::decode_jpeg},
      {"GIF:g.gif", picture::decode_gif},     {"TIFF:t.tif", picture::decode_system_picture},
      {"WEBP:w.webp", picture::decode_system_picture}, {"BMP3:b.bmp", picture::decode_bitmap},
  };
  TempDir dir;
  for (const int width : {10000, 10001}) {
    const SourcePicture strip = pattern_picture(2, width, 1);
    for (const auto& f : formats) {
      const std::string file = convert_picture(dir, strip, {}, f.output);
      EXPECT_EQ(refusal(f.decode, file), width == 10000 ? "(accepted)" : size_message(width, 1)) << f.output;
    }
  }
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += static_cast<char>(data.size() >> (8 * i));
  const std::string body = type + data;
  out += body;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int i = 3; i >= 0; --i) out += static_cast<char>(crc >> (8 * i));
  return out;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Headers that ask for more than 256 MiB (9000 x 9000 at four bytes) or more
// than 10 000 a side, followed by almost nothing: refused from the header.
TEST(HostileInput, HeadersAskingForTooMuch) {
  const std::string png = "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", be32(9000) + be32(9000) + std::string("\x08\x02\0\0\0", 5)) +
                          png_chunk("IDAT", "x");
  EXPECT_EQ(refusal(picture::decode_png, png), size_message(9000, 9000));

  const std::string gif = "GIF89a" + le16(9000) + le16(9000) + std::string("\0\0\0", 3) + "," + le16(0) + le16(0) +
                          le16(9000) + le16(9000) + std::string("\0\x02\x02\x44\x01\0;", 7);
  EXPECT_EQ(refusal(picture::decode_gif, gif), size_message(9000, 9000));

  // JPEG: a start-of-frame of 12000 x 10 and a start of scan.
  const std::string jpeg = std::string("\xFF\xD8\xFF\xC0\0\x0B\x08\0\x0A\x2E\xE0\x01\x01\x11\0", 15) +
                           std::string("\xFF\xDA\0\x08\x01\x01\0\0\x3F\0", 10) + "\xFF\xD9";
  EXPECT_EQ(refusal(picture::decode_jpeg, jpeg), size_message(12000, 10));

  // TIFF: a grey 9000 x 9000 picture of one strip of one byte.
  auto tag = [](unsigned id, unsigned type, std::uint32_t value) {
    return le16(id) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
  };
  const std::string tiff = std::string("II*\0", 4) + le32(8) + le16(7) + tag(256, 4, 9000) + tag(257, 4, 9000) +
                           tag(258, 3, 8) + tag(262, 3, 1) + tag(273, 4, 8) + tag(278, 4, 9000) + tag(279, 4, 1) +
                           le32(0);
  EXPECT_EQ(refusal(picture::decode_system_picture, tiff), size_message(9000, 9000));

  // Placeable WMF of 30 000 units at 96 a inch; EMF frame of 10 001 pixels.
  std::string wmf = le32(0x9AC6CDD7) + le16(0) + le16(0) + le16(0) + le16(30000) + le16(10) + le16(96) + le32(0) + le16(0);
  wmf += le16(1) + le16(9) + le16(0x300) + le32(12) + le16(0) + le32(3) + le16(0) + le32(3) + le16(0);
  EXPECT_EQ(refusal(picture::decode_metafile, wmf), size_message(30000, 10));
  std::string emf = le32(1) + le32(88) + le32(0) + le32(0) + le32(10000) + le32(10) + le32(0) + le32(0) +
                    le32(264620) + le32(265) + " EMF" + le32(0x10000) + le32(88) + le32(1) + le16(1) + le16(0) +
                    le32(0) + le32(0) + le32(0) + le32(1000) + le32(1000) + le32(264) + le32(264);
  EXPECT_EQ(refusal(picture::decode_metafile, emf), size_message(10001, 10));
}

}  // namespace
}  // namespace nimbra::test
