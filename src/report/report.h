// What the banded renderer needs of a report: its template, the detail data
// set it walks, the run-time content of every control, and (as the export
// filters' owner) its device and page setup.
#pragma once

#include <memory>
#include <string>

#include "data/data_set.h"
#include "device/export_filter.h"
#include "platform/rgb_bitmap.h"
#include "report/report_template.h"

namespace nimbra::report {

struct ControlContent {
  const TemplateControl* control = nullptr;
  // Label caption, memo lines joined by CR LF, rich text, expression source.
  std::u16string text;
  std::shared_ptr<const platform::RgbBitmap> picture;  // image controls
};

class Report : public device::ReportOwner {
 public:
  virtual const ReportTemplate& layout() const noexcept = 0;
  // The data set whose rows the detail band prints.
  virtual data::DataSet& detail() noexcept = 0;
  virtual const ControlContent& content(const TemplateControl& control) const = 0;
};

}  // namespace nimbra::report
