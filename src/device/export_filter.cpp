#include "device/export_filter.h"

namespace nimbra::device {

ExportFilter::ExportFilter(std::string filename) : filename_(std::move(filename)) {}
ExportFilter::~ExportFilter() = default;

std::string ExportFilter::GetDescription() const { return {}; }
std::string ExportFilter::GetFileExtension() const { return {}; }
std::string ExportFilter::GetName() const { return {}; }
std::string ExportFilter::GetVendor() const { return {}; }
bool ExportFilter::GetStreaming() const { return false; }
void ExportFilter::Start(int, int, const ReportFont&) { active_ = true; }
void ExportFilter::EndPage() {}
void ExportFilter::Finish() { active_ = false; }
void ExportFilter::NewPage() {}
void ExportFilter::AcceptGraphic(long double, long double, const Graphic&) {}
void ExportFilter::AcceptTextControl(long double, long double, const Graphic&) {}
bool ExportFilter::begin_repeated_block(const void*, long double, long double) { return false; }
void ExportFilter::end_repeated_block() {}
void ExportFilter::AcceptBand(const ReportBand&) {}
void ExportFilter::TextOut(long double, long double, const ReportFont&, Color, Alignment, std::u16string_view) {}
std::optional<double> ExportFilter::shown_text_width(const ReportFont&, std::u16string_view) const {
  return std::nullopt;
}

}  // namespace nimbra::device
