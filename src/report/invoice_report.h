// One instance of the invoice template for one call: the two data sets and
// the run-time content of every control (captions, memo lines, rich texts,
// the logo), starting from the template's placeholders.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regional_settings.h"
#include "platform/rgb_bitmap.h"
#include "report/data_set.h"
#include "report/export_filter.h"
#include "report/invoice_template.h"
#include "report/page_setup.h"
#include "report/report_device.h"

namespace nimbra::report {

struct ControlContent {
  const TemplateControl* control = nullptr;
  // Label caption, memo lines joined by CR LF, rich text, expression source.
  std::u16string text;
  std::shared_ptr<const platform::RgbBitmap> picture;  // image controls
};

class InvoiceReport : public ReportOwner {
 public:
  explicit InvoiceReport(const platform::RegionalSettings& settings = platform::host_regional_settings());

  DataSet& cdsFactura() noexcept { return header_; }
  DataSet& cdsFacturaDetalle() noexcept { return detail_; }
  const DataSet& cdsFacturaDetalle() const noexcept { return detail_; }

  // The content of a control by its template name; throws std::out_of_range
  // for a name the template does not have.
  ControlContent& content(std::string_view name);
  const ControlContent& content(const TemplateControl& control) const;

  const InvoiceTemplate& layout() const noexcept { return invoice_template(); }
  const ReportDevice& Device() const override { return device_; }
  const PageSetup& Page() const override { return page_; }

 private:
  DataSet header_;
  DataSet detail_;
  std::vector<ControlContent> contents_;
  ReportDevice device_;
  PageSetup page_;
};

}  // namespace nimbra::report
