// The logo end to end, through the C interface as a host calls it: the
// picture prints at the top left of the page header at its natural size
// (one pixel per 1/96 inch, cut to the 193 x 97 px control), TIFF and WebP
// logos send "Imagen Correcta" to the notice handler once per call, and a
// call's logo is its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "invoice/invoice_packets.h"
#include "nimbra.h"
#include "picture/picture_fixtures.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

// The control sits 1/4 inch from the top and left edges, 24 px at 96 dpi. Its
// left edge is written as 24 x (0.75 - 2^-64) points truncated, 17 points
// (22 2/3 px): kLogoLeft is the first whole pixel inside the picture.
constexpr int kLogoLeft = 23, kLogoTop = 24;
constexpr int kControlWidth = 193, kControlHeight = 97;

struct Page {
  int width = 0, height = 0;
  std::string rgb;
  platform::RgbColor at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]), static_cast<std::uint8_t>(rgb[i + 2])};
  }
};

struct Call {
  std::string message;
  std::string pdf;
};

Call generate(const std::string& logo_text, std::int64_t length) {
  const std::string header = header_packet(), detail = detail_packet(2);
  char* pdf = nullptr;
  int64_t pdf_length = -1;
  const char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), "CIEN PESOS", "||1.0|A|123||",
                                          logo_text.c_str(), length, &pdf, &pdf_length);
  Call call{message == nullptr ? "<null>" : message, {}};
  if (call.message.empty()) {
    TempDir dir;
    call.pdf = openssl({"base64", "-d", "-A", "-in", dir.write("pdf.b64", std::string(pdf, static_cast<std::size_t>(pdf_length)))});
  }
  return call;
}

std::string base64(const std::string& bytes) {
  TempDir dir;
  std::string text = openssl({"base64", "-A", "-in", dir.write("logo", bytes)});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The first page at 96 dpi.
Page render(const std::string& pdf) {
  TempDir dir;
  const CommandResult r = run_command({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", dir.write("i.pdf", pdf), dir.file("page")});
  if (r.exit_status != 0) throw std::runtime_error("pdftoppm failed: " + r.err);
  std::string ppm;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".ppm") ppm = read_file(entry.path().string());
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  Page page;
  in >> magic >> page.width >> page.height >> maxval;
  in.get();
  page.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return page;
}

// 200 x 100: 10 px blocks of colour inside the control's 193 x 97, black
// beyond it (which must be cut off).
SourcePicture logo_picture(int seed) {
  static constexpr Rgba kColours[6] = {{220, 40, 40}, {40, 180, 60}, {50, 70, 220}, {240, 200, 30}, {150, 60, 200}, {20, 200, 200}};
  SourcePicture p{200, 100, {}};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      p.pixels.push_back(x >= kControlWidth || y >= kControlHeight ? Rgba{0, 0, 0}
                                                                    : kColours[(x / 10 + y / 10 + seed) % 6]);
  return p;
}

// Block centres inside the control that differ from the picture.
int wrong_blocks(const Page& page, const SourcePicture& logo) {
  int wrong = 0;
  for (int y = 5; y < kControlHeight - 5; y += 10)
    for (int x = 5; x < kControlWidth - 5; x += 10) {
      const platform::RgbColor a = page.at(kLogoLeft + x, kLogoTop + y), e = logo.over_white(x, y);
      if (std::abs(a.red - e.red) > 8 || std::abs(a.green - e.green) > 8 || std::abs(a.blue - e.blue) > 8) ++wrong;
    }
  return wrong;
}

std::vector<std::string> notices;
void NIMBRA_CALL on_notice(const char* text) { notices.emplace_back(text); }

class LogoInPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!imagemagick() || !have_tool("pdftoppm")) GTEST_SKIP() << "ImageMagick or pdftoppm not installed";
    notices.clear();
    SetNoticeHandler(on_notice);
  }
  void TearDown() override { SetNoticeHandler(nullptr); }

  std::string logo_text(const SourcePicture& picture, const std::string& output,
                        const std::vector<std::string>& arguments = {}) {
    return base64(convert_picture(dir_, picture, arguments, output));
  }
  TempDir dir_;
};

TEST_F(LogoInPdf, PrintsAtNaturalSizeCutToTheControl) {
  const SourcePicture logo = logo_picture(0);
  const std::string text = logo_text(logo, "PNG24:logo.png");
  const Call call = generate(text, static_cast<std::int64_t>(text.size()));
  ASSERT_EQ(call.message, "");
  const Page page = render(call.pdf);
  EXPECT_EQ(wrong_blocks(page, logo), 0);
  // The picture's first and last pixels inside the control, exactly there.
  EXPECT_EQ(page.at(kLogoLeft + 1, kLogoTop + 1), logo.over_white(1, 1));
  EXPECT_EQ(page.at(kLogoLeft + kControlWidth - 2, kLogoTop + kControlHeight - 2),
            logo.over_white(kControlWidth - 2, kControlHeight - 2));
  // The black beyond the control's right and bottom edges is cut off.
  for (int y = kLogoTop; y < kLogoTop + 100; ++y)
    for (int x = kLogoLeft + kControlWidth + 1; x < kLogoLeft + 200; ++x)
      ASSERT_NE(page.at(x, y), platform::kBlack) << x << ',' << y;
  for (int x = kLogoLeft; x < kLogoLeft + kControlWidth; ++x)
    ASSERT_NE(page.at(x, kLogoTop + kControlHeight + 1), platform::kBlack) << x;
  EXPECT_TRUE(notices.empty());
}

// A camera-sized photo still prints: only its top left is decoded.
TEST_F(LogoInPdf, FourThousandByThreeThousandPhotoPrints) {
  const SourcePicture small = logo_picture(2);
  SourcePicture photo{4000, 3000, {}};
  photo.pixels.reserve(4000 * 3000);
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 4000; ++x) photo.pixels.push_back(x < 200 && y < 100 ? small.at(x, y) : Rgba{90, 90, 90});
  const std::string text = logo_text(photo, "JPEG:photo.jpg", {"-quality", "98", "-sampling-factor", "1x1"});
  const Call call = generate(text, static_cast<std::int64_t>(text.size()));
  ASSERT_EQ(call.message, "");
  EXPECT_EQ(wrong_blocks(render(call.pdf), photo), 0);
}

TEST_F(LogoInPdf, SystemDecoderLogosSendTheNoticeOncePerCall) {
  const SourcePicture logo = logo_picture(1);
  for (const char* output : {"TIFF:logo.tif", "WEBP:logo.webp"}) {
    SCOPED_TRACE(output);
    notices.clear();
    const std::string text = logo_text(logo, output, {"-define", "webp:lossless=true"});
    const Call call = generate(text, static_cast<std::int64_t>(text.size()));
    ASSERT_EQ(call.message, "");
    EXPECT_EQ(notices, std::vector<std::string>{"Imagen Correcta"});
    EXPECT_EQ(wrong_blocks(render(call.pdf), logo), 0);
  }
  notices.clear();
  for (const char* output : {"GIF:logo.gif", "BMP3:logo.bmp", "JPEG:logo.jpg"}) {
    const std::string text = logo_text(logo, output);
    ASSERT_EQ(generate(text, static_cast<std::int64_t>(text.size())).message, "") << output;
  }
  EXPECT_TRUE(notices.empty());
}

TEST_F(LogoInPdf, EachCallPrintsItsOwnLogo) {
  const SourcePicture first = logo_picture(2), second = logo_picture(3);
  const std::string a = logo_text(first, "PNG24:a.png"), b = logo_text(second, "GIF:b.gif");
  const Call one = generate(a, static_cast<std::int64_t>(a.size()));
  const Call two = generate(b, static_cast<std::int64_t>(b.size()));
  ASSERT_EQ(one.message, "");
  ASSERT_EQ(two.message, "");
  EXPECT_EQ(wrong_blocks(render(one.pdf), first), 0);
  EXPECT_EQ(wrong_blocks(render(two.pdf), second), 0);
  // And no logo: the control's area stays white.
  const Call none = generate(a, 0);
  ASSERT_EQ(none.message, "");
  const Page blank = render(none.pdf);
  for (int y = 5; y < kControlHeight; y += 10)
    for (int x = 5; x < kControlWidth; x += 10) ASSERT_EQ(blank.at(kLogoLeft + x, kLogoTop + y), platform::kWhite);
}

TEST_F(LogoInPdf, LogoFailuresEndTheCall) {
  EXPECT_EQ(generate("QUJD", 3).message, "Range check error");
  EXPECT_EQ(generate("QQ==", 4).message, "Stream read error");
  const std::string not_a_picture = base64("no picture, only text");
  EXPECT_EQ(generate(not_a_picture, static_cast<std::int64_t>(not_a_picture.size())).message,
            "Bitmap image is not valid");
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace nimbra::test
