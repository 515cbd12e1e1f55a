// The seal and the original string print whole: the invoice made through the
// C interface, its page rendered by poppler and each block read back by
// tesseract, so that neither the library's layout nor its rasteriser checks
// itself. Base64 is hard for OCR: the comparison allows a few misreadings.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "invoice_packets.h"
#include "nimbra.h"
#include "support/openssl_tool.h"
#include "support/temp_dir.h"

namespace nimbra::test {
namespace {

std::string without_spaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; });
  return text;
}

// Edits (insertions, deletions, substitutions) that turn `pattern` into the
// closest run of `text`; the whole of `text` when `anywhere` is false.
std::size_t edit_distance(const std::string& pattern, const std::string& text, bool anywhere = false) {
  std::vector<std::size_t> row(text.size() + 1), next(text.size() + 1);
  for (std::size_t j = 0; j <= text.size(); ++j) row[j] = anywhere ? 0 : j;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    next[0] = i;
    for (std::size_t j = 1; j <= text.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (pattern[i - 1] == text[j - 1] ? 0 : 1)});
    std::swap(row, next);
  }
  return anywhere ? *std::min_element(row.begin(), row.end()) : row.back();
}

// UTF-8 to the test host's code page 1252: the example's accented letters
// are all in its Latin-1 half.
std::string windows_1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      if ((b != 0xC2 && b != 0xC3) || i + 1 == utf8.size()) throw std::runtime_error("not Latin-1 text");
      out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  return out;
}

// The top and bottom (points from the page's top) of the first of each word
// that pdftotext finds on page 1.
std::map<std::string, std::pair<double, double>> word_rows(const std::string& pdf) {
  const CommandResult bbox = run_command({"pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"});
  EXPECT_EQ(bbox.exit_status, 0) << bbox.err;
  const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
  std::map<std::string, std::pair<double, double>> rows;
  for (auto it = std::sregex_iterator(bbox.out.begin(), bbox.out.end(), word); it != std::sregex_iterator(); ++it)
    rows.emplace((*it)[3], std::pair{std::stod((*it)[1]), std::stod((*it)[2])});
  return rows;
}

// The text tesseract reads in the page's band from `top` to `bottom` points,
// rendered at 300 dpi.
std::string read_band(const TempDir& dir, const std::string& pdf, double top, double bottom, const std::string& name) {
  constexpr double kDpi = 300;
  const auto pixels = [](double points) { return std::to_string(static_cast<int>(points * kDpi / 72.0)); };
  const CommandResult page = run_command({"pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-gray", "-singlefile",
                                          "-x", "0", "-y", pixels(top), "-W", pixels(612), "-H",
                                          pixels(bottom - top), pdf, dir.file(name)});
  EXPECT_EQ(page.exit_status, 0) << page.err;
  const CommandResult ocr = run_command({"tesseract", dir.file(name) + ".pgm", "stdout", "--psm", "6"});
  EXPECT_EQ(ocr.exit_status, 0) << ocr.err;
  return ocr.out;
}

void expect_read_whole(const std::string& ocr, const std::string& expected) {
  const std::string read = without_spaces(ocr), text = without_spaces(expected);
  SCOPED_TRACE("read: " + read);
  // A few misreadings in a hundred; a cut loses a third of a 2048-bit seal.
  EXPECT_LT(static_cast<double>(edit_distance(text, read)), 0.15 * static_cast<double>(text.size()));
  // It ends as the text ends, and without the cut's mark.
  const std::string tail = text.substr(text.size() - 20);
  EXPECT_LE(edit_distance(tail, read.substr(read.size() - std::min<std::size_t>(read.size(), 30)), true), 6u);
  EXPECT_EQ(read.find("\u2026"), std::string::npos);
  EXPECT_EQ(read.find("..."), std::string::npos);
}

TEST(GenerarFacturaPDF, A2048BitSealAndTheExampleOriginalStringPrintWhole) {
  for (const char* tool : {"pdftotext", "pdftoppm", "tesseract"})
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  std::ifstream in(NIMBRA_SOURCE_DIR "/examples/cadena.txt", std::ios::binary);
  std::stringstream cadena_utf8;
  cadena_utf8 << in.rdbuf();
  const std::string cadena = cadena_utf8.str();
  ASSERT_GT(cadena.size(), 1800u);

  // The tax authority's seal: a SHA-256 RSA signature by a 2048-bit key.
  const std::string key = dir.file("key.pem");
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key});
  const std::string signature = dir.file("seal.bin");
  openssl({"dgst", "-sha256", "-sign", key, "-out", signature, dir.write("cadena.txt", cadena)});
  const std::string seal = without_spaces(openssl({"base64", "-A", "-in", signature}));
  ASSERT_EQ(seal.size(), 344u);

  auto columns = typical_header();
  for (auto& [name, value] : columns)
    if (name == "Seguridad_SelloDigital") value = seal;
  const std::string header = std::regex_replace(
      header_packet(columns), std::regex(R"re(("Seguridad_SelloDigital" fieldtype="string" WIDTH=)"200")re"),
      "$1\"400\"");
  const std::string detail = detail_packet(3);
  const std::string host_cadena = windows_1252(cadena);
  char* base64 = nullptr;
  int64_t length = 0;
  ASSERT_STREQ(GenerarFacturaPDF(header.c_str(), detail.c_str(), "CIEN PESOS", host_cadena.c_str(), nullptr, 0,
                                 &base64, &length),
               "");
  const std::string pdf = dir.file("invoice.pdf");
  openssl({"base64", "-d", "-A", "-in", dir.write("invoice.b64", std::string(base64, static_cast<std::size_t>(length))),
           "-out", pdf});

  // The blocks lie between their captions and the page footer.
  const auto rows = word_rows(pdf);
  for (const char* caption : {"Digital", "Cadena", "Original", "Pagina"})
    ASSERT_TRUE(rows.count(caption)) << caption;
  {
    SCOPED_TRACE("seal");
    expect_read_whole(read_band(dir, pdf, rows.at("Digital").second, rows.at("Cadena").first, "seal"), seal);
  }
  {
    SCOPED_TRACE("original string");
    expect_read_whole(read_band(dir, pdf, rows.at("Original").second, rows.at("Pagina").first, "cadena"), cadena);
  }
}

}  // namespace
}  // namespace nimbra::test
