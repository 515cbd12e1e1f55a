// The invoice's look: rptFactura001's page setup, its four bands and their
// controls.
#pragma once

#include "report/report_template.h"

namespace nimbra::invoice {

// The invoice template; immutable, shared by every call.
const report::ReportTemplate& invoice_template() noexcept;

}  // namespace nimbra::invoice
