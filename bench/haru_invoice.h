// The libharu reference of the invoice benchmarks: the invoice page layout
// (reference_layout.h) written with libharu, the way a libharu user would:
// the standard Helvetica fonts in WinAnsiEncoding, the PNG logo and the two
// rich-text rasters each loaded once as an image and shown on every page,
// everything compressed with zlib as libharu does (HPDF_COMP_ALL).
#pragma once

#include <cstdint>
#include <vector>

#include "reference_layout.h"

namespace nimbra::bench {

using HaruInvoiceInput = ReferenceInput;

struct HaruInvoice {
  std::vector<std::uint8_t> pdf;
  int pages = 0;
};

// Throws std::runtime_error when libharu reports an error.
HaruInvoice haru_invoice_pdf(const ReferenceInput& input);

}  // namespace nimbra::bench
