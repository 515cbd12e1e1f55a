#include "invoice/invoice_data_sets.h"

namespace nimbra::invoice {

using data::FieldDefinition;

using data::DataSet;
using data::FieldKind;

const std::array<DetailColumnTemplate, 5>& detail_column_templates() noexcept {
  static constexpr std::array<DetailColumnTemplate, 5> templates = {{
      {DetailColumn::Cantidad, "Concepto_Cantidad", "cdsFacturaDetalleConcepto_Cantidad", FieldKind::Single, 0, 7},
      {DetailColumn::Unidad, "Concepto_Unidad", "cdsFacturaDetalleConcepto_Unidad", FieldKind::String, 20, 0},
      {DetailColumn::Descripcion, "Concepto_Descripcion", "cdsFacturaDetalleConcepto_Descripcion", FieldKind::String,
       20, 0},
      {DetailColumn::PrecioUnitario, "Concepto_PrecioUnitario", "cdsFacturaDetalleConcepto_PrecioUnitario",
       FieldKind::Currency, 0, 15},
      {DetailColumn::Importe, "Concepto_Importe", "cdsFacturaDetalleConcepto_Importe", FieldKind::Currency, 0, 15},
  }};
  return templates;
}

std::string_view detail_column_name(DetailColumn column) noexcept {
  return detail_column_templates()[static_cast<std::size_t>(column)].name;
}

DataSet make_header_data_set(const platform::RegionalSettings& settings) {
  return DataSet(std::string(header_data_set_name), {}, settings);
}

DataSet make_detail_data_set(const platform::RegionalSettings& settings) {
  std::vector<FieldDefinition> fields;
  for (const auto& column : detail_column_templates())
    fields.push_back({std::string(column.name), column.kind, column.size, column.precision});
  return DataSet(std::string(detail_data_set_name), std::move(fields), settings);
}

std::string detail_display_text(const DataSet& detail, DetailColumn column) {
  // The detail set's columns are the templates, in template order.
  return detail.field(static_cast<std::size_t>(column)).display_text();
}

}  // namespace nimbra::invoice
