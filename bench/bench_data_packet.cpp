// Loading a 25-row detail packet into cdsFacturaDetalle and reading every
// row's display texts, against pugixml parsing the same text and visiting
// every ROW attribute (the floor under any reader built on it).
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

#include "invoice/invoice_data_sets.h"

namespace {

// Times how long a detail packet takes to become readable row texts, in nimbra's data set and in a
// bare pugixml pass. Both benchmarks build the same packet from the row count before timing
// starts, and parse it afresh in each iteration. They add up the lengths of the texts they visit,
// which forces every value to be produced and gives the optimiser a result it must keep.
std::string detail_packet(int rows) {
  std::string text =
      R"(<?xml version="1.0" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"
      R"(<FIELD attrname="Concepto_Cantidad" fieldtype="r4"/>)"
      R"(<FIELD attrname="Concepto_Unidad" fieldtype="string" WIDTH="20"/>)"
      R"(<FIELD attrname="Concepto_Descripcion" fieldtype="string" WIDTH="120"/>)"
      R"(<FIELD attrname="Concepto_PrecioUnitario" fieldtype="r8" SUBTYPE="Money"/>)"
      R"(<FIELD attrname="Concepto_Importe" fieldtype="r8" SUBTYPE="Money"/>)"
      R"(</FIELDS><PARAMS/></METADATA><ROWDATA>)";
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    // Row 1 has quantity 1.5, price 199.95 and amount 11234.5678. The accented letters come as raw
    // Latin-1 bytes and as a character reference, so both forms are decoded. Each \x escape needs
    // its own literal: in "\xEDculo" the c would be read as another hex digit.
    text += R"(<ROW Concepto_Cantidad=")" + n + R"(.5" Concepto_Unidad="PIEZA" Concepto_Descripcion="Art)" "\xED" +
            R"(culo n&#250;mero )" + n + R"( &amp; accesorios de instalaci)" "\xF3" R"(n" Concepto_PrecioUnitario=")" +
            n + R"(99.95" Concepto_Importe=")" + n + R"(1234.5678"/>)";
  }
  text += "</ROWDATA></DATAPACKET>";
  return text;
}

void LoadDetailPacket_nimbra(benchmark::State& state) {
  const std::string packet = detail_packet(static_cast<int>(state.range(0)));
  const auto& settings = nimbra::platform::host_regional_settings();
  for (auto _ : state) {
    // The data set is built inside the loop, so its construction is part of the measured time.
    nimbra::data::DataSet detail = nimbra::invoice::make_detail_data_set(settings);
    detail.load_packet(packet);
    std::size_t length = 0;
    for (detail.first(); !detail.eof(); detail.next())
      for (const auto& column : nimbra::invoice::detail_column_templates())
        length += nimbra::invoice::detail_display_text(detail, column.column).size();
    benchmark::DoNotOptimize(length);
  }
  // Items are rows, so the cost per row can be compared between packet sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packet.size()));
}
// Rows: the example's 25, and 10 000 for a size that shows linear cost.
BENCHMARK(LoadDetailPacket_nimbra)->Name("LoadDetailPacket/nimbra")->Arg(25)->Arg(1000)->Arg(10000);

void LoadDetailPacket_reference(benchmark::State& state) {
  const std::string packet = detail_packet(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document document;
    // The packet declares no encoding and its raw accented bytes are not valid UTF-8, so Latin-1
    // is stated. parse_default also expands the character references and entities in the
    // attributes.
    document.load_buffer(packet.data(), packet.size(), pugi::parse_default, pugi::encoding_latin1);
    std::size_t length = 0;
    for (const auto& row : document.child("DATAPACKET").child("ROWDATA").children("ROW"))
      for (const auto& attribute : row.attributes()) length += std::char_traits<char>::length(attribute.value());
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packet.size()));
}
// The row counts match the nimbra benchmark's, so each size has its counterpart.
BENCHMARK(LoadDetailPacket_reference)->Name("LoadDetailPacket/reference")->Arg(25)->Arg(1000)->Arg(10000);

}  // namespace
