// The invoice template's two data sets: the header set cdsFactura, which takes
// the columns of its packet, and the detail set cdsFacturaDetalle, whose five
// columns the template fixes.
#pragma once

#include <array>
#include <string_view>

#include "platform/regional_settings.h"
#include "data/data_set.h"

namespace nimbra::invoice {

inline constexpr std::string_view header_data_set_name = "cdsFactura";
inline constexpr std::string_view detail_data_set_name = "cdsFacturaDetalle";

// The detail set's columns, in template order.
enum class DetailColumn { Cantidad, Unidad, Descripcion, PrecioUnitario, Importe };

struct DetailColumnTemplate {
  DetailColumn column;
  std::string_view name;            // "Concepto_Cantidad"
  std::string_view component_name;  // "cdsFacturaDetalleConcepto_Cantidad"
  data::FieldKind kind;
  int size;       // text columns
  int precision;  // display precision of floating-point columns
};

// Concepto_Cantidad Single (display precision 7), Concepto_Unidad and
// Concepto_Descripcion String (size 20), Concepto_PrecioUnitario and
// Concepto_Importe Currency (precision 15).
const std::array<DetailColumnTemplate, 5>& detail_column_templates() noexcept;
std::string_view detail_column_name(DetailColumn column) noexcept;

data::DataSet make_header_data_set(const platform::RegionalSettings& settings = platform::host_regional_settings());
data::DataSet make_detail_data_set(const platform::RegionalSettings& settings = platform::host_regional_settings());

// The display text of a detail column in the detail set's current row.
std::string detail_display_text(const data::DataSet& detail, DetailColumn column);

}  // namespace nimbra::invoice
