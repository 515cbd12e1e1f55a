/*
 * Generates small pictures with known pixels and has ImageMagick encode them, so that decoders can
 * be tested against exact colours. A picture is serialised as netpbm, written to the caller's
 * temporary directory, converted to the requested format and read back as bytes. Tests ask
 * imagemagick() first and skip when it is empty, since convert_picture throws without the tool.
 */
#include <gtest/gtest.h>

#include "picture/picture_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/openssl_tool.h"

namespace nimbra::test {

platform::RgbColor SourcePicture::over_white(int x, int y) const {
  // Adding 127, half the divisor, does the rounding: black at alpha 128 gives (0 + 32385 + 127) /
  // 255 = 127. Alpha 0 gives white and alpha 255 keeps the channel.
  const Rgba p = at(x, y);
  // Alpha-weighted over white, rounded to nearest.
  auto blend = [&](unsigned v) { return static_cast<std::uint8_t>((v * p.alpha + 255U * (255U - p.alpha) + 127U) / 255U); };
  return {blend(p.red), blend(p.green), blend(p.blue)};
}

std::string SourcePicture::netpbm() const {
  // P6 has no alpha channel, so a single translucent pixel switches the whole picture to P7, and
  // the loop below must then write four bytes a pixel to match DEPTH 4.
  bool opaque = true;
  for (const Rgba& p : pixels) opaque = opaque && p.alpha == 255;
  std::ostringstream out;
  if (opaque)
    out << "P6\n" << width << ' ' << height << "\n255\n";
  else
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const Rgba& p : pixels) {
    out.put(static_cast<char>(p.red)).put(static_cast<char>(p.green)).put(static_cast<char>(p.blue));
    if (!opaque) out.put(static_cast<char>(p.alpha));
  }
  return out.str();
}

SourcePicture pattern_picture(int colours, int width, int height) {
  static constexpr Rgba kColours[24] = {
      {255, 255, 255}, {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
      {128, 64, 32},   {32, 144, 192},  {255, 0, 255},   {0, 255, 255},   {64, 64, 64},    {192, 192, 192},
      {200, 100, 0},   {0, 100, 200},   {100, 200, 0},   {240, 16, 96},   {16, 240, 96},   {96, 16, 240},
      {10, 20, 30},    {250, 240, 230}, {120, 130, 140}, {180, 40, 120},  {40, 180, 120},  {77, 33, 211}};
  SourcePicture picture{width, height, {}};
  // `colours` must be 1 to 24, as it is the divisor and bounds the table index. With 24, pixel (3,
  // 2) takes entry 3 + 4 + 6 % 5 = 8, magenta; with 1 the picture is all white.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.pixels.push_back(kColours[(x + 2 * y + (x * y) % 5) % colours]);
  return picture;
}

SourcePicture block_picture(bool grey) {
  static constexpr Rgba kBlocks[4] = {{200, 30, 30}, {30, 160, 40}, {40, 60, 210}, {230, 220, 60}};
  static constexpr Rgba kGreys[4] = {{30, 30, 30}, {100, 100, 100}, {170, 170, 170}, {240, 240, 240}};
  SourcePicture picture{32, 16, {}};
  // Blocks are 8 x 8 and shift by one in the lower row: 0 1 2 3 above 1 2 3 0.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) picture.pixels.push_back((grey ? kGreys : kBlocks)[(x / 8 + y / 8) % 4]);
  return picture;
}

std::optional<std::string> imagemagick() {
  // /usr/local/bin may hold a stand-in under the same name.
  for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (std::filesystem::exists(path)) return std::string(path);
  return std::nullopt;
}

std::string convert_picture(const TempDir& dir, const SourcePicture& source, const std::vector<std::string>& arguments,
                            const std::string& output) {
  const auto tool = imagemagick();
  if (!tool) throw std::runtime_error("ImageMagick is not installed");
  const std::string input = dir.write(source.netpbm().starts_with("P6") ? "source.ppm" : "source.pam", source.netpbm());
  std::vector<std::string> argv{*tool, input};
  // The options follow the input because ImageMagick applies them to the image already read.
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A format prefix has to stay in front of the full path: "JPEG:a.jpg" becomes "JPEG:" plus the
  // path of a.jpg in the directory, and the file is read back without the prefix.
  const auto colon = output.find(':');
  const std::string target = colon == std::string::npos ? dir.file(output)
                                                         : output.substr(0, colon + 1) + dir.file(output.substr(colon + 1));
  argv.push_back(target);
  const CommandResult result = run_command(argv);
  if (result.exit_status != 0) throw std::runtime_error("convert failed: " + result.err);
  return read_file(dir.file(colon == std::string::npos ? output : output.substr(colon + 1)));
}

}  // namespace nimbra::test
