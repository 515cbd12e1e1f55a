// An export target that writes a document to a byte stream.
#pragma once

#include <memory>

#include "platform/memory_stream.h"
#include "device/export_filter.h"

namespace nimbra::device {

class AbstractExportFilter : public ExportFilter {
 public:
  using ExportFilter::ExportFilter;

  std::string GetName() const override;

  // Prepares the output for the file name; here nothing.
  virtual void OpenStream(const std::string& Filename);
  virtual void CloseStream();
  virtual void ProcessPage();
  virtual void StorePage();

  // The output stream: shared with the caller, who may assign one before
  // Start and reads the document from it after Finish.
  const std::shared_ptr<platform::MemoryStream>& Stream() const noexcept { return stream_; }
  void SetStream(std::shared_ptr<platform::MemoryStream> stream) noexcept { stream_ = std::move(stream); }

 protected:
  std::shared_ptr<platform::MemoryStream> stream_;
  bool page_processed_ = false;
};

}  // namespace nimbra::device
