#include "invoice/invoice_pdf.h"

#include <limits>

#include "pdf/pdf_document_filter.h"
#include "platform/code_page.h"
#include "platform/extended_precision.h"
#include "platform/notice.h"
#include "platform/regional_settings.h"
#include "platform/settings.h"
#include "report/band_renderer.h"
#include "invoice/invoice_data_sets.h"
#include "report/rich_text_renderer.h"
#include "invoice/invoice_template.h"
#include "invoice/invoice_report.h"
#include "invoice/invoice_stamp.h"
#include "picture/logo_picture.h"
#include "data/value_format.h"

namespace nimbra::invoice {

using data::DataSet;
using data::format_currency;
using data::format_date_time;
using data::trim_blanks;
using picture::decode_logo_text;
using picture::LogoPicture;
using report::FontMeasurer;
using report::Render;
using report::RenderOptions;
using report::TemplateControl;

namespace {

std::u16string text16(std::string_view utf8) { return platform::utf8_to_utf16(utf8); }

// The header columns are read by the names of their table.
std::string_view column(HeaderColumn c) noexcept { return header_column_name(c); }

// A column read as text and trimmed of spaces and control characters.
std::u16string part(const DataSet& header, std::string_view column) {
  return text16(trim_blanks(header.text(column)));
}

struct AddressColumns {
  std::string_view name, street_test, street, exterior, interior, colonia, postal_code, city, state, country, rfc;
};

std::u16string build_block(const DataSet& header, const AddressColumns& c) {
  std::u16string block = part(header, c.name) + u"\r\n";
  if (!part(header, c.street_test).empty()) {
    std::u16string line = part(header, c.street);
    if (auto n = part(header, c.exterior); !n.empty()) line += u" No. " + n;
    if (auto n = part(header, c.interior); !n.empty()) line += u" Int. " + n;
    block += line + u"\r\n";
  }
  const std::u16string colonia = part(header, c.colonia);
  const std::u16string postal_code = part(header, c.postal_code);
  if (!colonia.empty() || !postal_code.empty()) {
    std::u16string line;
    if (!colonia.empty()) line += u"Col. " + colonia;
    if (!postal_code.empty()) line += u" CP. " + postal_code;
    block += line + u"\r\n";
  }
  if (auto city = part(header, c.city); !city.empty()) {
    if (auto state = part(header, c.state); !state.empty()) city += u", " + state;
    if (auto country = part(header, c.country); !country.empty()) city += u". " + country;
    block += city + u"\r\n";
  }
  if (auto rfc = part(header, c.rfc); !rfc.empty()) block += u"RFC: " + rfc + u"\r\n";
  return block;
}

// The logo's control: the part of the logo that prints.
picture::PictureWindow logo_window() {
  for (const TemplateControl& c : invoice_template().page_header.controls)
    if (c.name == "Image1") return {c.width, c.height};
  return {};
}

}  // namespace

std::size_t original_string_reach() noexcept {
  const report::ReportTemplate& t = invoice_template();
  for (const report::TemplateBand* band : {&t.page_header, &t.column_header, &t.detail, &t.page_footer})
    for (const TemplateControl& c : band->controls)
      if (c.name == "rtfCadenaOriginal") return report::rich_text_reach(c.width, c.height) + 1;
  return std::numeric_limits<std::size_t>::max();
}

std::u16string BuildEmisorBlock(const DataSet& header) {
  using enum HeaderColumn;
  return build_block(header, {column(Emisor_RazonSocial), column(Emisor_Direccion), column(Emisor_Direccion),
                              column(Emisor_NumeroExt), column(Emisor_NumeroInt), column(Emisor_Colonia),
                              column(Emisor_CodigoPostal), column(Emisor_Ciudad), column(Emisor_Estado),
                              column(Emisor_Pais), column(Emisor_RFC)});
}

std::u16string BuildReceptorBlock(const DataSet& header) {
  using enum HeaderColumn;
  return build_block(header, {column(Receptor_RazonSocial), column(Receptor_Domicilio), column(Receptor_Direccion),
                              column(Receptor_NumeroExt), column(Receptor_NumeroInt), column(Receptor_Colonia),
                              column(Receptor_CodigoPostal), column(Receptor_Ciudad), column(Receptor_Estado),
                              column(Receptor_Pais), column(Receptor_RFC)});
}

namespace {

// Lays the invoice out into `writer`, which is left finished.
void write_invoice(const InvoiceInput& input, const InvoiceOptions& options, pdf::PdfDocumentFilter& writer) {
  // Positions are extended-precision products, whatever precision the host runs at.
  const platform::ExtendedPrecisionScope extended_precision;
  // A refused NIMBRA_PDF_TEXT fails the call before any work.
  const platform::PdfText pdf_text = options.pdf_text ? *options.pdf_text : platform::pdf_text();
  const platform::PdfProfile profile = options.profile ? *options.profile : platform::pdf_profile();
  const auto fonts = options.fonts ? options.fonts : platform::FontProvider::shared();
  const platform::RegionalSettings& settings = platform::host_regional_settings();
  InvoiceReport report(settings);

  // Header first: a bad header packet is reported even if the detail is bad too.
  report.cdsFactura().load_packet(input.header_packet);
  report.cdsFacturaDetalle().load_packet(input.detail_packet);

  if (input.logo_base64_length > 0) {
    const std::vector<std::uint8_t> bytes = decode_logo_text(input.logo_base64, input.logo_base64_length);
    // The logo prints at its natural size cut to its control: nothing beyond
    // the control's size is decoded.
    LogoPicture logo = LoadLogoPicture(bytes, logo_window());
    if (logo.system_decoder) platform::send_notice("Imagen Correcta");
    if (!logo.bitmap.empty())
      report.content("Image1").picture = std::make_shared<const platform::RgbBitmap>(std::move(logo.bitmap));
  }

  DataSet& header = report.cdsFactura();
  header.first();
  report.content("memEmisor").text = BuildEmisorBlock(header);
  header.first();
  report.content("memReceptor").text = BuildReceptorBlock(header);

  using enum HeaderColumn;
  report.content("lblFactura").text =
      text16(header.text(column(Factura_Serie)) + header.text(column(Factura_Folio)));
  report.content("lblFecha").text =
      text16(format_date_time("dd/mmm/yyyy hh:nn:ss", header.date_time(column(Factura_Fecha)), settings));
  report.content("lblSubtotal").text = text16(format_currency(header.currency(column(Factura_Subtotal)), settings));
  report.content("lblIVA").text = text16(format_currency(header.currency(column(Factura_IVA)), settings));
  report.content("lblTotal").text = text16(format_currency(header.currency(column(Factura_Total)), settings));
  report.content("lblIVAEtiqueta").text = u"IVA " + text16(header.text(column(Factura_ProcentajeIVA))) + u"%:";
  report.content("memImporteConLetra").text = input.importe_con_letra;
  report.content("lblFormaDePago").text = text16(header.text(column(Factura_FormaDePago)));
  report.content("lblNoCertificado").text = text16(header.text(column(Seguridad_NoCertificado)));
  report.content("lblNoAprobacion").text = text16(header.text(column(Seguridad_NoAprobacion)));
  report.content("lblAnoAprobacion").text = text16(header.text(column(Seguridad_AnoAprobacion)));
  report.content("rtfSello").text = text16(header.text(column(Seguridad_SelloDigital)));
  report.content("rtfCadenaOriginal").text = input.cadena_original;

  header.first();
  if (const std::optional<Stamp> stamp = read_stamp(header)) {
    report.set_stamped(true);
    report.content("qrTimbre").modules = std::make_shared<const report::ModuleMatrix>(qr_code(verification_expression(*stamp)));
    report.content("lblTimbreUUID").text = text16(stamp->uuid);
    report.content("lblTimbreCertificado").text = text16(stamp->sat_certificate);
    report.content("lblTimbreFecha").text = text16(stamp->certification_date);
    report.content("lblTimbreProveedor").text = text16(stamp->provider_rfc);
    report.content("txtTimbreSelloSAT").text = text16(stamp->sat_seal);
    report.content("txtTimbreCadena").text = text16(stamp_original_string(*stamp));
    if (stamp->version == "1.0") report.content("lblTimbreProveedorTitulo").text.clear();
  }

  writer.set_font_provider(fonts);
  writer.set_creation_time(platform::source_date_epoch_setting());
  // Text in the bytes the fonts' /Encoding names, so accents print; US-ASCII
  // for hosts that need the old bytes.
  writer.SetTextEncoding(pdf_text == platform::PdfText::Ascii ? pdf::TextEncoding::ASCIIEncoding
                                                              : pdf::TextEncoding::FontCodePageEncoding);
  writer.set_profile(profile);
  FontMeasurer measurer(*fonts);
  RenderOptions render;
  render.rich_text_as_text = profile == platform::PdfProfile::Compact;
  render.rich_text_scale =
      options.rich_text_scale > 0 ? options.rich_text_scale : platform::rich_text_scale_setting();
  Render(report, writer, measurer, *fonts, render);
}

}  // namespace

std::vector<std::uint8_t> generate_invoice_pdf(const InvoiceInput& input, const InvoiceOptions& options) {
  pdf::PdfDocumentFilter writer;
  write_invoice(input, options, writer);
  // The writer goes with this call: its bytes move out rather than being copied.
  return writer.Stream() ? std::move(writer.Stream()->bytes) : std::vector<std::uint8_t>{};
}

codec::Base64Text generate_invoice_pdf_base64(const InvoiceInput& input, const InvoiceOptions& options) {
  pdf::PdfDocumentFilter writer;
  writer.set_base64_output(true, options.reusable_output);
  write_invoice(input, options, writer);
  codec::Base64Text text = writer.take_base64_text();
  if (!text.text) {  // no document: the empty text
    text = {platform::LargeBuffer(1), 0};
    text.text.data()[0] = '\0';
  }
  return text;
}

}  // namespace nimbra::invoice
