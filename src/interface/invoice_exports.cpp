// The invoice export: packets and texts in, the PDF as Base64 text out.
#include "nimbra.h"

#include <algorithm>

#include <new>
#include <string>
#include <string_view>

#include "interface/export_guard.h"
#include "interface/host_text.h"
#include "interface/result_slot.h"
#include "platform/thread_storage.h"
#include "platform/code_page.h"
#include "platform/settings.h"
#include "invoice/invoice_pdf.h"

using nimbra::interface::empty_text;
using nimbra::interface::PlainResultSlot;
using nimbra::interface::ResultSlot;
using nimbra::interface::host_text;

namespace {

// This file's result slots of the calling thread.
struct InvoiceSlots {
  ResultSlot message;
  PlainResultSlot pdf;  // not secret: not wiped
};
InvoiceSlots& slots() { return nimbra::platform::per_thread<InvoiceSlots>(); }

// The first `reach` UTF-16 code units of a host text, converting no more of
// it than they need (a long original string prints only in part; the layout
// sees a unit past its reach, and so knows that the text goes on). As many
// bytes as units first; for a code page of several bytes a character, as
// many more as the first part's bytes per unit say, then up to four a unit.
std::u16string printable_prefix(std::string_view text, std::size_t reach) {
  std::u16string units = nimbra::platform::ansi_to_utf16(text.substr(0, reach));
  if (units.size() >= reach || text.size() <= reach) return units;
  const std::size_t most = reach > text.size() / 4 ? text.size() : 4 * reach;
  const double bytes_per_unit = static_cast<double>(reach) / static_cast<double>(std::max<std::size_t>(1, units.size()));
  const auto estimate = static_cast<std::size_t>(static_cast<double>(reach) * bytes_per_unit * 1.05) + 16;
  for (const std::size_t bytes : {std::min(estimate, most), most}) {
    units = nimbra::platform::ansi_to_utf16(text.substr(0, bytes));
    if (units.size() >= reach || bytes == most) break;
  }
  if (units.size() > reach) {
    units.resize(reach);
    units.shrink_to_fit();
  }
  return units;
}

}  // namespace

extern "C" NIMBRA_API char* NIMBRA_CALL GenerarFacturaPDF(const char* HeaderPacket, const char* DetailPacket,
                                                          const char* ImporteConLetra, const char* CadenaOriginal,
                                                          const char* LogoBase64, int64_t LogoBase64Length,
                                                          char** PdfBase64, int64_t* PdfBase64Length) {
  return nimbra::interface::guarded_export<char*>(nullptr, [&]() -> char* {
    nimbra::codec::Base64Text text;
    try {
      nimbra::invoice::InvoiceInput input;
      input.header_packet = host_text(HeaderPacket);
      input.detail_packet = host_text(DetailPacket);
      input.importe_con_letra = nimbra::platform::ansi_to_utf16(host_text(ImporteConLetra));
      input.cadena_original = printable_prefix(host_text(CadenaOriginal), nimbra::invoice::original_string_reach());
      input.logo_base64 = LogoBase64;
      input.logo_base64_length = LogoBase64 == nullptr ? 0 : LogoBase64Length;
      nimbra::invoice::InvoiceOptions options;
      options.reusable_output = slots().pdf.reusable();
      text = nimbra::invoice::generate_invoice_pdf_base64(input, options);
    } catch (const nimbra::platform::CodePageSettingError&) {
      throw;  // an exceptional failure, as in every export that converts text
    } catch (const std::bad_alloc&) {
      throw;  // out of memory has no message of its own: the guard reports it
    } catch (const std::exception& e) {
      // A failure without a message must not pass for success (the empty result).
      if (*e.what() == '\0') throw;
      // Every failure with a message becomes the result; the outputs stay untouched.
      return slots().message.store(nimbra::interface::message_for_host(e.what()));
    }
    // The writer encoded the Base64 text as it wrote the PDF: the slot takes it as it is.
    char* result = slots().pdf.adopt(std::move(text.text));
    if (PdfBase64 != nullptr) *PdfBase64 = result;
    if (PdfBase64Length != nullptr) *PdfBase64Length = static_cast<int64_t>(text.length);
    return empty_text();
  });
}
