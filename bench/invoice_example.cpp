#include "invoice_example.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "codec/base64.h"
#include "codec/lzw.h"
#include "nimbra.h"
#include "platform/code_page.h"

namespace nimbra::bench {
namespace {

std::string read_file(const std::string& name) {
  const std::string path = std::string(NIMBRA_EXAMPLES_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void drop_one_line_ending(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

std::string ansi_text(std::string utf8) {
  drop_one_line_ending(utf8);
  return platform::utf16_to_ansi(platform::utf8_to_utf16(utf8));
}

bool is_space(char c) noexcept { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }

// ASCII85 up to "~>": "z" stands for four zero bytes, white space is skipped,
// a final group of n characters gives n - 1 bytes.
std::vector<std::uint8_t> decode_ascii85(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t group = 0;
  int count = 0;
  auto flush = [&](int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(group >> (24 - 8 * k)));
  };
  for (const char c : text) {
    if (c == '~') break;
    if (is_space(c)) continue;
    if (c == 'z' && count == 0) {
      out.insert(out.end(), 4, 0);
      continue;
    }
    group = group * 85 + static_cast<std::uint32_t>(c - '!');
    if (++count == 5) {
      flush(4);
      group = 0;
      count = 0;
    }
  }
  if (count > 1) {
    const int bytes = count - 1;
    for (; count < 5; ++count) group = group * 85 + 84;
    flush(bytes);
  }
  return out;
}

unsigned dictionary_number(std::string_view dictionary, std::string_view key) {
  const auto at = dictionary.find(key);
  if (at == std::string_view::npos) throw std::runtime_error("inline image without " + std::string(key));
  return static_cast<unsigned>(std::strtoul(std::string(dictionary.substr(at + key.size(), 16)).c_str(), nullptr, 10));
}

}  // namespace

ExampleInvoice load_example_invoice() {
  ExampleInvoice example;
  example.header_packet = read_file("factura_encabezado.xml");
  example.detail_packet = read_file("factura_conceptos.xml");
  example.importe_con_letra_ansi = ansi_text(read_file("importe_con_letra.txt"));
  example.cadena_original_ansi = ansi_text(read_file("cadena.txt"));
  example.logo_png = read_file("logo.png");
  example.logo_base64 = codec::EncodeBase64Text(example.logo_png);
  return example;
}

std::string detail_with_rows(const std::string& detail_packet, int rows) {
  const auto begin = detail_packet.find("<ROWDATA>");
  const auto end = detail_packet.find("</ROWDATA>");
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("detail packet without ROWDATA");
  const std::size_t first_row = begin + std::string_view("<ROWDATA>").size();
  std::vector<std::string_view> found;
  const std::string_view all(detail_packet);
  for (std::size_t at = all.find("<ROW ", first_row); at != std::string_view::npos && at < end;
       at = all.find("<ROW ", at + 1)) {
    found.push_back(all.substr(at, all.find("/>", at) + 2 - at));
  }
  if (found.empty()) throw std::runtime_error("detail packet without rows");
  std::string packet = detail_packet.substr(0, first_row);
  for (int i = 0; i < rows; ++i) packet += found[static_cast<std::size_t>(i) % found.size()];
  packet += detail_packet.substr(end);
  return packet;
}

std::vector<RgbRaster> first_page_images(std::span<const std::uint8_t> pdf) {
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::vector<RgbRaster> images;
  const auto first = text.find("\nBI");
  if (first == std::string_view::npos) return images;
  const auto stream_end = text.find("endstream", first);
  for (std::size_t at = first; at < stream_end; at = text.find("\nBI", at + 1)) {
    const auto id = text.find("\nID", at);
    const auto data_end = text.find("~>", id);
    if (id == std::string_view::npos || data_end == std::string_view::npos) break;
    const std::string_view dictionary = text.substr(at, id - at);
    RgbRaster raster;
    raster.width = dictionary_number(dictionary, "/Width ");
    raster.height = dictionary_number(dictionary, "/Height ");
    const std::vector<std::uint8_t> lzw = decode_ascii85(text.substr(id + 3, data_end - id - 3));
    codec::LZWDecode(lzw, raster.rgb);
    if (raster.rgb.size() != std::size_t{raster.width} * raster.height * 3)
      throw std::runtime_error("inline image of unexpected size");
    images.push_back(std::move(raster));
  }
  return images;
}

std::vector<std::uint8_t> nimbra_example_pdf(const ExampleInvoice& example, int rows) {
  const std::string detail = detail_with_rows(example.detail_packet, rows);
  char* base64 = nullptr;
  int64_t length = 0;
  const char* message = GenerarFacturaPDF(example.header_packet.c_str(), detail.c_str(),
                                          example.importe_con_letra_ansi.c_str(), example.cadena_original_ansi.c_str(),
                                          example.logo_base64.c_str(), static_cast<int64_t>(example.logo_base64.size()),
                                          &base64, &length);
  if (message == nullptr || *message != '\0') {
    std::fprintf(stderr, "GenerarFacturaPDF failed: %s\n", message == nullptr ? "(exception)" : message);
    std::abort();
  }
  const std::string bytes = codec::DecodeBase64Text(std::string_view(base64, static_cast<std::size_t>(length)));
  return {bytes.begin(), bytes.end()};
}

int count_pages(std::span<const std::uint8_t> pdf) {
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  int pages = 0;
  for (auto at = text.find("/Type /Page"); at != std::string_view::npos; at = text.find("/Type /Page", at + 1)) {
    if (at + 11 >= text.size() || text[at + 11] != 's') ++pages;
  }
  return pages;
}

std::string to_ppm(const RgbRaster& raster) {
  std::ostringstream out;
  out << "P6\n" << raster.width << ' ' << raster.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(raster.rgb.data()), static_cast<std::streamsize>(raster.rgb.size()));
  return out.str();
}

std::int64_t example_invoice_base64(const ExampleInvoice& example, const std::string& detail,
                                    const std::string& cadena) {
  char* pdf = nullptr;
  std::int64_t length = 0;
  const char* message = GenerarFacturaPDF(example.header_packet.c_str(), detail.c_str(),
                                          example.importe_con_letra_ansi.c_str(), cadena.c_str(),
                                          example.logo_base64.c_str(),
                                          static_cast<std::int64_t>(example.logo_base64.size()), &pdf, &length);
  if (message == nullptr || *message != '\0') {
    std::fprintf(stderr, "GenerarFacturaPDF failed: %s\n", message == nullptr ? "(null)" : message);
    std::exit(1);
  }
  return length;
}

}  // namespace nimbra::bench
