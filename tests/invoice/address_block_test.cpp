#include <gtest/gtest.h>

#include "invoice_packets.h"
#include "invoice/invoice_data_sets.h"
#include "invoice/invoice_pdf.h"

namespace nimbra::invoice {

using data::DataSet;
namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;

Columns with(Columns columns, const std::map<std::string, std::string>& changes) {
  for (auto& [name, value] : columns)
    if (auto it = changes.find(name); it != changes.end()) value = it->second;
  return columns;
}

std::u16string emisor(const Columns& columns) {
  DataSet header = make_header_data_set();
  header.load_packet(test::header_packet(columns));
  return BuildEmisorBlock(header);
}

std::u16string receptor(const Columns& columns) {
  DataSet header = make_header_data_set();
  header.load_packet(test::header_packet(columns));
  return BuildReceptorBlock(header);
}

TEST(AddressBlocks, LinesAsTheTableBuildsThem) {
  const Columns all = test::typical_header();
  EXPECT_EQ(emisor(all),
            u"Emisora SA\r\nCalle Uno No. 10 Int. B\r\nCol. Centro CP. 01000\r\nToluca, Mexico. MX\r\nRFC: EMI010101AAA\r\n");
  EXPECT_EQ(receptor(all), u"Receptora SC\r\nAv Dos No. 20\r\nCol. Norte CP. 02000\r\nPuebla, Puebla. MX\r\nRFC: REC020202BBB\r\n");

  const std::map<std::string, std::string> only_name_and_rfc = {
      {"Emisor_Direccion", ""}, {"Emisor_Colonia", ""}, {"Emisor_CodigoPostal", ""}, {"Emisor_Ciudad", ""},
      {"Emisor_Estado", "Ignored"}, {"Emisor_Pais", "Ignored"}};
  EXPECT_EQ(emisor(with(all, only_name_and_rfc)), u"Emisora SA\r\nRFC: EMI010101AAA\r\n");
  EXPECT_EQ(emisor(with(all, {{"Emisor_Colonia", ""}})),
            u"Emisora SA\r\nCalle Uno No. 10 Int. B\r\n CP. 01000\r\nToluca, Mexico. MX\r\nRFC: EMI010101AAA\r\n");
  EXPECT_EQ(emisor(with(all, {{"Emisor_RazonSocial", "  \t"}, {"Emisor_Estado", ""}})),
            u"\r\nCalle Uno No. 10 Int. B\r\nCol. Centro CP. 01000\r\nToluca. MX\r\nRFC: EMI010101AAA\r\n");
  // The receiver's street line is governed by Receptor_Domicilio.
  EXPECT_EQ(receptor(with(all, {{"Receptor_Domicilio", ""}})),
            u"Receptora SC\r\nCol. Norte CP. 02000\r\nPuebla, Puebla. MX\r\nRFC: REC020202BBB\r\n");
}

TEST(AddressBlocks, ColumnsAreLookedUpOnlyWhenNeeded) {
  Columns without_number;
  for (const auto& c : test::typical_header())
    if (c.first != "Emisor_NumeroExt") without_number.push_back(c);
  EXPECT_THROW(emisor(without_number), std::exception);
  EXPECT_EQ(emisor(with(without_number, {{"Emisor_Direccion", ""}})),
            u"Emisora SA\r\nCol. Centro CP. 01000\r\nToluca, Mexico. MX\r\nRFC: EMI010101AAA\r\n");
  try {
    emisor(without_number);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "cdsFactura: Field 'Emisor_NumeroExt' not found");
  }
}

}  // namespace
}  // namespace nimbra::invoice
