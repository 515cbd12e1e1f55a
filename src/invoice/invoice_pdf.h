// The invoice end to end: packets in, PDF bytes out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/base64_appender.h"
#include "platform/font_provider.h"
#include "platform/settings.h"
#include "data/data_set.h"

namespace nimbra::invoice {

struct InvoiceInput {
  std::string_view header_packet;  // bytes up to the first zero byte
  std::string_view detail_packet;
  std::u16string importe_con_letra;
  std::u16string cadena_original;
  const char* logo_base64 = nullptr;  // read in place, never past its terminating zero
  std::int64_t logo_base64_length = 0;
};

struct InvoiceOptions {
  std::shared_ptr<const platform::FontProvider> fonts;  // the process's provider when null
  int rich_text_scale = 0;                              // NIMBRA_RICHTEXT_SCALE when 0
  std::optional<platform::PdfText> pdf_text;            // NIMBRA_PDF_TEXT when empty
  std::optional<platform::PdfProfile> profile;          // NIMBRA_PDF_PROFILE when empty
  // Base64 output: an earlier result's buffer that the text is written over
  // when it is reusable for it (LargeBuffer::reusable_for); taken then.
  platform::LargeBuffer* reusable_output = nullptr;
};

// The most UTF-16 code units of the original string that can print in its
// block (report::rich_text_reach): a host's longer text may be cut there,
// keeping one unit more, before it is converted.
std::size_t original_string_reach() noexcept;

// Builds the invoice PDF. Every failure is an exception carrying its message
// (data sets prefixed with their name and ": "). Sends the notice "Imagen
// Correcta" when the logo came through the system decoder.
std::vector<std::uint8_t> generate_invoice_pdf(const InvoiceInput& input, const InvoiceOptions& options = {});
// The same PDF as its Base64 text, encoded while the PDF is written (what
// GenerarFacturaPDF returns): the PDF's bytes are never held.
codec::Base64Text generate_invoice_pdf_base64(const InvoiceInput& input, const InvoiceOptions& options = {});

// The address blocks: up to five lines, each ended by CR LF.
std::u16string BuildEmisorBlock(const data::DataSet& header);
std::u16string BuildReceptorBlock(const data::DataSet& header);

}  // namespace nimbra::invoice
