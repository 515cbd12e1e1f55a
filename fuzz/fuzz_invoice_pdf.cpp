// GenerarFacturaPDF with arbitrary packets: the input is split at its first
// zero byte into the header and the detail packet (a valid detail packet is
// used when there is none). Any outcome but a crash, a sanitizer report or a
// success without a PDF is fine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nimbra.h"

namespace {

const char kDetail[] =
    "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"Concepto_Cantidad\" fieldtype=\"r4\"/>"
    "<FIELD attrname=\"Concepto_Unidad\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Concepto_Descripcion\" fieldtype=\"string\" WIDTH=\"120\"/>"
    "<FIELD attrname=\"Concepto_PrecioUnitario\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "<FIELD attrname=\"Concepto_Importe\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
    "</FIELDS></METADATA><ROWDATA><ROW Concepto_Cantidad=\"1\" Concepto_Unidad=\"PZA\" "
    "Concepto_Descripcion=\"Uno\" Concepto_PrecioUnitario=\"1\" Concepto_Importe=\"1\"/></ROWDATA></DATAPACKET>";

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
  if (size > 1 << 16) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string header = input.substr(0, zero);
  const std::string detail = zero == std::string::npos ? kDetail : input.substr(zero + 1);
  char* pdf = nullptr;
  int64_t length = -1;
  const char* message =
      GenerarFacturaPDF(header.c_str(), detail.c_str(), "UNO", "||a|b||", nullptr, 0, &pdf, &length);
  if (message != nullptr && *message == '\0' && (pdf == nullptr || length <= 0 || length % 4 != 0)) std::abort();
  return 0;
}
