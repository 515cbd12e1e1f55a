#include "reference_program.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace nimbra::bench {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RgbRaster read_ppm(const std::string& path) {
  const std::string bytes = read_file(path);
  std::istringstream in(bytes);
  std::string magic;
  unsigned width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255 || !in) throw std::runtime_error(path + ": not an 8-bit binary PPM");
  RgbRaster raster{width, height, {}};
  const auto offset = static_cast<std::size_t>(in.tellg());
  if (bytes.size() - offset < std::size_t{width} * height * 3) throw std::runtime_error(path + ": short PPM");
  raster.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
  return raster;
}

// One line ending dropped; the host passes the text in Windows-1252.
std::string amount_in_words(std::string utf8) {
  if (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
  if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
  return win_ansi(utf8);
}

}  // namespace

int reference_program_main(int argc, char** argv, const char* name, ReferenceWriter write) {
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  for (const char* required : {"--header", "--detail", "--importe-file", "--logo", "--seal", "--cadena", "-o"}) {
    if (!options.count(required)) {
      std::fprintf(stderr,
                   "usage: %s --header FILE --detail FILE --importe-file FILE --logo PNG --seal PPM "
                   "--cadena PPM -o OUT.pdf\n",
                   name);
      return 64;
    }
  }
  try {
    const std::string header = read_file(options["--header"]);
    const std::string detail = read_file(options["--detail"]);
    const std::string importe = amount_in_words(read_file(options["--importe-file"]));
    const std::string logo = read_file(options["--logo"]);
    const RgbRaster seal = read_ppm(options["--seal"]);
    const RgbRaster cadena = read_ppm(options["--cadena"]);
    ReferenceInput input;
    input.header_packet = header;
    input.detail_packet = detail;
    input.importe_con_letra = importe;
    input.logo_png = {reinterpret_cast<const std::uint8_t*>(logo.data()), logo.size()};
    input.seal = &seal;
    input.cadena = &cadena;
    const std::vector<std::uint8_t> pdf = write(input);
    std::FILE* out = std::fopen(options["-o"].c_str(), "wb");
    if (out == nullptr || std::fwrite(pdf.data(), 1, pdf.size(), out) != pdf.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", name, options["-o"].c_str());
      return 73;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 70;
  }
  return 0;
}

}  // namespace nimbra::bench
