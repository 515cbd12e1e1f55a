#include "device/abstract_export_filter.h"

namespace nimbra::device {

std::string AbstractExportFilter::GetName() const { return "ExportAbstract"; }
void AbstractExportFilter::OpenStream(const std::string&) {}
void AbstractExportFilter::CloseStream() {}
void AbstractExportFilter::ProcessPage() { page_processed_ = true; }
void AbstractExportFilter::StorePage() {}

}  // namespace nimbra::device
