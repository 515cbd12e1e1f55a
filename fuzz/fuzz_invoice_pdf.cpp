// GenerarFacturaPDF with arbitrary packets, texts and logo. The input is
// split at its first four zero bytes:
//   header packet \0 detail packet \0 ImporteConLetra \0 CadenaOriginal \0 logo
// The logo is the picture's raw bytes (zero bytes included); the harness
// hands them over in Base64. A section the input does not reach takes a
// default: a valid detail packet, "UNO", "||a|b||" and no logo. Inputs of up
// to 4 MiB are taken (run with -max_len=4194304 to reach them). Any outcome
// but a crash, a sanitizer report or a success without a PDF is fine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "nimbra.h"

namespace {

constexpr std::size_t kMaxInput = std::size_t{4} << 20;

const char kDetail[] =
    "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Concepto_Cantidad\" fieldtype=\"r4\"/>"
    "<FIELD attrname=\"Concepto_Unidad\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Concepto_Descripcion\" fieldtype=\"string\" WIDTH=\"120\"/>"
    "<FIELD attrname=\"Concepto_PrecioUnitario\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "<FIELD attrname=\"Concepto_Importe\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "</FIELDS></METADATA><ROWDATA><ROW Concepto_Cantidad=\"1\" Concepto_Unidad=\"PZA\" "
    "Concepto_Descripcion=\"Uno\" Concepto_PrecioUnitario=\"1\" Concepto_Importe=\"1\"/></ROWDATA></DATAPACKET>";

// Plain Base64 with padding, kept here so that the harness does not lean on
// the decoder it feeds.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) text += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

}  // namespace

// One invoice before fuzzing, so that the one-time set-up of the font
// services (fontconfig keeps some of it where the leak checker cannot see)
// is not mistaken for a leak of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every column the invoice reads, all null: a complete, empty invoice.
  std::string header = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const char* name :
       {"Factura_Serie", "Factura_Folio", "Factura_Fecha", "Factura_Subtotal", "Factura_IVA", "Factura_Total",
        "Factura_ProcentajeIVA", "Factura_FormaDePago", "Seguridad_NoCertificado", "Seguridad_NoAprobacion",
        "Seguridad_AnoAprobacion", "Seguridad_SelloDigital", "Emisor_RazonSocial", "Emisor_Direccion",
        "Emisor_NumeroExt", "Emisor_NumeroInt", "Emisor_Colonia", "Emisor_CodigoPostal", "Emisor_Ciudad",
        "Emisor_Estado", "Emisor_Pais", "Emisor_RFC", "Receptor_RazonSocial", "Receptor_Domicilio",
        "Receptor_Direccion", "Receptor_NumeroExt", "Receptor_NumeroInt", "Receptor_Colonia",
        "Receptor_CodigoPostal", "Receptor_Ciudad", "Receptor_Estado", "Receptor_Pais", "Receptor_RFC"})
    header += std::string("<FIELD attrname=\"") + name + "\" fieldtype=\"" +
              (std::strcmp(name, "Factura_Fecha") == 0 ? "dateTime" : "string\" WIDTH=\"50") + "\"/>";
  header += "</FIELDS></METADATA><ROWDATA><ROW/></ROWDATA></DATAPACKET>";
  char* pdf = nullptr;
  int64_t length = 0;
  const char* message = GenerarFacturaPDF(header.c_str(), kDetail, "UNO", "||a||", nullptr, 0, &pdf, &length);
  if (message == nullptr || *message != '\0') std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string sections[4] = {"", kDetail, "UNO", "||a|b||"};
  bool has_logo = false;
  for (std::string& section : sections) {
    const std::size_t zero = rest.find('\0');
    section = rest.substr(0, zero);
    if (zero == std::string_view::npos) {
      rest = {};
      break;
    }
    rest.remove_prefix(zero + 1);
    has_logo = &section == &sections[3];
  }
  const std::string logo = has_logo ? Base64(rest) : std::string();
  char* pdf = nullptr;
  int64_t length = -1;
  const char* message =
      GenerarFacturaPDF(sections[0].c_str(), sections[1].c_str(), sections[2].c_str(), sections[3].c_str(),
                        has_logo ? logo.c_str() : nullptr, static_cast<int64_t>(logo.size()), &pdf, &length);
  if (message != nullptr && *message == '\0' && (pdf == nullptr || length <= 0 || length % 4 != 0)) std::abort();
  return 0;
}
