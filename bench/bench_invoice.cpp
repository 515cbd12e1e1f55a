// The invoice PDF: one invoice of 1, 3 and 10 pages (time and PDF size),
// batch throughput on 1, 2, 4 and 8 threads, and a detail packet of 1.6 MB
// (descriptions of 64,000 characters without a space) against the same rows
// with ordinary descriptions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "nimbra.h"

namespace {

// Builds header and detail packets in memory and times GenerarFacturaPDF on them. Every benchmark
// prepares its packets before its loop and then calls make_invoice, so only the export is
// measured. The same header row and original string serve all of them; what varies is the number
// of rows, the length of the descriptions or the number of threads.
std::string header_packet() {
  return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
         "<FIELD attrname=\"Factura_Serie\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Factura_Folio\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Factura_Fecha\" fieldtype=\"dateTime\"/>"
         "<FIELD attrname=\"Factura_Subtotal\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
         "<FIELD attrname=\"Factura_IVA\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
         "<FIELD attrname=\"Factura_Total\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
         "<FIELD attrname=\"Factura_ProcentajeIVA\" fieldtype=\"string\" WIDTH=\"5\"/>"
         "<FIELD attrname=\"Factura_FormaDePago\" fieldtype=\"string\" WIDTH=\"60\"/>"
         "<FIELD attrname=\"Seguridad_NoCertificado\" fieldtype=\"string\" WIDTH=\"20\"/>"
         "<FIELD attrname=\"Seguridad_NoAprobacion\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Seguridad_AnoAprobacion\" fieldtype=\"string\" WIDTH=\"4\"/>"
         "<FIELD attrname=\"Seguridad_SelloDigital\" fieldtype=\"string\" WIDTH=\"400\"/>"
         "<FIELD attrname=\"Emisor_RazonSocial\" fieldtype=\"string\" WIDTH=\"100\"/>"
         "<FIELD attrname=\"Emisor_Direccion\" fieldtype=\"string\" WIDTH=\"100\"/>"
         "<FIELD attrname=\"Emisor_NumeroExt\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Emisor_NumeroInt\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Emisor_Colonia\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Emisor_CodigoPostal\" fieldtype=\"string\" WIDTH=\"5\"/>"
         "<FIELD attrname=\"Emisor_Ciudad\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Emisor_Estado\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Emisor_Pais\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Emisor_RFC\" fieldtype=\"string\" WIDTH=\"13\"/>"
         "<FIELD attrname=\"Receptor_RazonSocial\" fieldtype=\"string\" WIDTH=\"100\"/>"
         "<FIELD attrname=\"Receptor_Domicilio\" fieldtype=\"string\" WIDTH=\"100\"/>"
         "<FIELD attrname=\"Receptor_Direccion\" fieldtype=\"string\" WIDTH=\"100\"/>"
         "<FIELD attrname=\"Receptor_NumeroExt\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Receptor_NumeroInt\" fieldtype=\"string\" WIDTH=\"10\"/>"
         "<FIELD attrname=\"Receptor_Colonia\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Receptor_CodigoPostal\" fieldtype=\"string\" WIDTH=\"5\"/>"
         "<FIELD attrname=\"Receptor_Ciudad\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Receptor_Estado\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Receptor_Pais\" fieldtype=\"string\" WIDTH=\"50\"/>"
         "<FIELD attrname=\"Receptor_RFC\" fieldtype=\"string\" WIDTH=\"13\"/>"
         "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Factura_Serie=\"A\" Factura_Folio=\"1047\" "
         "Factura_Fecha=\"20100503T14:11:36000\" Factura_Subtotal=\"9886.1\" Factura_IVA=\"1581.78\" "
         "Factura_Total=\"11467.88\" Factura_ProcentajeIVA=\"16\" Factura_FormaDePago=\"PAGO EN UNA SOLA EXHIBICION\" "
         "Seguridad_NoCertificado=\"00001000000100000800\" Seguridad_NoAprobacion=\"12345\" "
         "Seguridad_AnoAprobacion=\"2010\" Seguridad_SelloDigital=\"" +
         std::string(344, 'Q') +
         "\" Emisor_RazonSocial=\"Comercializadora Demo SA de CV\" Emisor_Direccion=\"Av. Insurgentes Sur\" "
         "Emisor_NumeroExt=\"1602\" Emisor_NumeroInt=\"4\" Emisor_Colonia=\"Credito Constructor\" "
         "Emisor_CodigoPostal=\"03940\" Emisor_Ciudad=\"Ciudad de Mexico\" Emisor_Estado=\"CDMX\" Emisor_Pais=\"Mexico\" "
         "Emisor_RFC=\"CND100101AB1\" Receptor_RazonSocial=\"Papeleria del Bajio SA de CV\" Receptor_Domicilio=\"x\" "
         "Receptor_Direccion=\"Blvd. Lopez Mateos\" Receptor_NumeroExt=\"2315\" Receptor_NumeroInt=\"\" "
         "Receptor_Colonia=\"Jardines del Moral\" Receptor_CodigoPostal=\"37160\" Receptor_Ciudad=\"Leon\" "
         "Receptor_Estado=\"Guanajuato\" Receptor_Pais=\"Mexico\" Receptor_RFC=\"PSB950320KL4\"/></ROWDATA></DATAPACKET>";
}

// Returns a packet with the given number of rows; zero or less leaves ROWDATA empty. The field
// names and types match those of long_description_packet, so the two packets differ only in
// description width and row values.
std::string detail_packet(int rows) {
  std::string packet =
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Concepto_Cantidad\" fieldtype=\"r4\"/>"
      "<FIELD attrname=\"Concepto_Unidad\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"Concepto_Descripcion\" fieldtype=\"string\" WIDTH=\"120\"/>"
      "<FIELD attrname=\"Concepto_PrecioUnitario\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "<FIELD attrname=\"Concepto_Importe\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  // Quantities cycle from 1 to 30: row 29 has 30 and row 30 has 1 again. The amount stays 1365,
  // which is 30 times 45.5, whatever the quantity. The row number at the end makes each
  // description different.
  for (int i = 0; i < rows; ++i)
    packet += "<ROW Concepto_Cantidad=\"" + std::to_string(i % 30 + 1) +
              "\" Concepto_Unidad=\"PIEZA\" Concepto_Descripcion=\"Cuaderno profesional cuadro chico 100 hojas " +
              std::to_string(i) + "\" Concepto_PrecioUnitario=\"45.5\" Concepto_Importe=\"1365\"/>";
  return packet + "</ROWDATA></DATAPACKET>";
}

// 25 rows whose descriptions are runs of 64,000 characters, in a field as
// wide as a packet may declare.
std::string long_description_packet() {
  std::string packet =
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"Concepto_Cantidad\" fieldtype=\"r4\"/>"
      "<FIELD attrname=\"Concepto_Unidad\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"Concepto_Descripcion\" fieldtype=\"string\" WIDTH=\"1000000\"/>"
      "<FIELD attrname=\"Concepto_PrecioUnitario\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "<FIELD attrname=\"Concepto_Importe\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  // Each row repeats one letter, A for the first and Y for the last, so a description offers no
  // space at which to break a line. 25 rows of 64,000 characters make the 1.6 MB.
  for (int i = 0; i < 25; ++i)
    packet += "<ROW Concepto_Cantidad=\"1\" Concepto_Unidad=\"PIEZA\" Concepto_Descripcion=\"" +
              std::string(64000, static_cast<char>('A' + i % 26)) +
              "\" Concepto_PrecioUnitario=\"45.5\" Concepto_Importe=\"45.5\"/>";
  return packet + "</ROWDATA></DATAPACKET>";
}

// The original string passed with every invoice, built once before main and only read afterwards,
// so the Batch threads can share it.
const std::string kCadena = [] {
  // The opening has 80 characters and each concept adds 66, so the loop stops after 22 of them at
  // 1,532 characters. The last bar closes the string with a double one, 1,533 in all.
  std::string s = "||2.0|A|1047|2010-05-03T14:11:36|12345|2010|ingreso|PAGO EN UNA SOLA EXHIBICION|";
  while (s.size() < 1500) s += "10|PIEZA|Cuaderno profesional cuadro chico 100 hojas|45.00|450.00|";
  return s + "|";
}();

// Makes one invoice and returns the length of its Base64 text, not the size of the PDF.
int64_t make_invoice(const std::string& header, const std::string& detail) {
  char* pdf = nullptr;
  int64_t length = 0;
  const char* message = GenerarFacturaPDF(header.c_str(), detail.c_str(), "(ONCE MIL PESOS 88/100 M.N.)",
                                          kCadena.c_str(), nullptr, 0, &pdf, &length);
  // An empty message means success. Anything else, null included, ends the program, so a call that
  // failed early is never timed as a fast one.
  if (message == nullptr || *message != '\0') std::abort();
  return length;
}

// The argument is the number of detail rows; the page count follows from it.
void Invoice(benchmark::State& state) {
  const std::string header = header_packet();
  const std::string detail = detail_packet(static_cast<int>(state.range(0)));
  int64_t base64 = 0;
  for (auto _ : state) base64 = make_invoice(header, detail);
  // Four characters stand for three bytes. Padding is counted as data, so the figure can be up to
  // two bytes above the real size: 100 bytes make 136 characters and are reported as 102.
  state.counters["pdf_bytes"] = static_cast<double>(base64 / 4 * 3);
  // Worked out at 20 rows a page, rounded up, not read from the PDF: 10 rows give 1, 50 give 49 /
  // 20 + 1 = 3 and 190 give 189 / 20 + 1 = 10. A layout that fits another number of rows needs a
  // new divisor here.
  state.counters["pages"] = static_cast<double>(state.range(0) <= 20 ? 1 : (state.range(0) - 1) / 20 + 1);
}

// Each thread runs this whole function with packets of its own, so the export is called from
// several threads at once.
void Batch(benchmark::State& state) {
  const std::string header = header_packet();
  const std::string detail = detail_packet(25);  // two pages, like the example
  for (auto _ : state) benchmark::DoNotOptimize(make_invoice(header, detail));
  // Google Benchmark adds up the items of all threads, so the rate is invoices per second for the
  // whole batch.
  state.SetItemsProcessed(state.iterations());
}

void LongDescriptions(benchmark::State& state) {
  const std::string header = header_packet();
  const std::string detail = long_description_packet();
  for (auto _ : state) benchmark::DoNotOptimize(make_invoice(header, detail));
}

// The baseline for LongDescriptions: the same header and also 25 rows, but with descriptions of
// under 50 characters.
void OrdinaryDescriptions(benchmark::State& state) {
  const std::string header = header_packet();
  const std::string detail = detail_packet(25);
  for (auto _ : state) benchmark::DoNotOptimize(make_invoice(header, detail));
}

}  // namespace

// 10 rows: 1 page; 50 rows: 3 pages; 190 rows: 10 pages.
BENCHMARK(Invoice)->Arg(10)->Arg(50)->Arg(190)->Unit(benchmark::kMillisecond);
// Real time makes the rate follow the wall clock. CPU time grows with the work of every thread and
// would hide the gain from running them in parallel.
BENCHMARK(Batch)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LongDescriptions)->Name("LongDescriptions/nimbra")->Unit(benchmark::kMillisecond);
// Registered under the other benchmark's name so the two form a pair; here the reference is nimbra
// itself on ordinary input, not another library.
BENCHMARK(OrdinaryDescriptions)->Name("LongDescriptions/reference")->Unit(benchmark::kMillisecond);
