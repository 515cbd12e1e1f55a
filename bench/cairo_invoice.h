// The cairo reference of the invoice benchmarks: the invoice page layout
// (reference_layout.h) drawn on cairo's PDF surface, the way a cairo user
// would: cairo's toy font faces "Helvetica" and "Helvetica" bold (which
// cairo embeds as subsets), the PNG logo and the two rich-text rasters each
// made a cairo image surface once per document and painted on every page
// (cairo writes each surface once), with cairo's own stream compression.
#pragma once

#include <cstdint>
#include <vector>

#include "reference_layout.h"

namespace nimbra::bench {

struct CairoInvoice {
  std::vector<std::uint8_t> pdf;
  int pages = 0;
};

// Throws std::runtime_error when cairo reports an error.
CairoInvoice cairo_invoice_pdf(const ReferenceInput& input);

}  // namespace nimbra::bench
