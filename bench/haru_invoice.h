// The reference of the invoice benchmarks: the invoice page layout of
// nimbra's template written directly with libharu, the way a libharu user
// would. It reads the same two data packets (pugixml), prints the same texts,
// boxes and pictures (the PNG logo and the two rich-text rasters, each loaded
// once and shown on every page) and compresses with zlib as libharu does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "invoice_example.h"

namespace nimbra::bench {

struct HaruInvoiceInput {
  std::string_view header_packet;
  std::string_view detail_packet;
  std::string_view importe_con_letra;  // Windows-1252, as the host passes it
  std::span<const std::uint8_t> logo_png;
  const RgbRaster* seal = nullptr;    // rtfSello
  const RgbRaster* cadena = nullptr;  // rtfCadenaOriginal
};

struct HaruInvoice {
  std::vector<std::uint8_t> pdf;
  int pages = 0;
};

// UTF-8 to Windows-1252 for the Latin-1 letters the invoice uses; anything
// else becomes '?'.
std::string win_ansi(std::string_view utf8);

// Throws std::runtime_error when libharu reports an error.
HaruInvoice haru_invoice_pdf(const HaruInvoiceInput& input);

}  // namespace nimbra::bench
