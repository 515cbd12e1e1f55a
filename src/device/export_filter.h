// The drawing interface between the banded renderer and its export targets.
// The renderer walks the finished report and calls, in order: Start once; for
// every page NewPage (also before the first), the page's TextOut and
// AcceptGraphic calls, EndPage; finally Finish once. AcceptBand follows every
// band. A target does one thing with those calls (write a PDF, record them).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/graphic.h"
#include "device/page_setup.h"
#include "device/report_color.h"
#include "device/report_device.h"
#include "device/report_font.h"

namespace nimbra::device {

// What an export target needs of the report being exported.
class ReportOwner {
 public:
  virtual ~ReportOwner() = default;
  virtual const ReportDevice& Device() const = 0;
  virtual const PageSetup& Page() const = 0;
};

// The renderer's band, passed through AcceptBand; targets here ignore it.
class ReportBand;

// One line of an export document: text, converted by the document's text
// encoding when it is written, or bytes that reach the output unchanged.
struct DocumentLine {
  std::u16string text;
  std::string bytes;
  bool raw = false;
};

class ExportFilter {
 public:
  // Create: fixes the file name; an empty name means the target's own memory
  // stream (when it has one).
  explicit ExportFilter(std::string filename = {});
  virtual ~ExportFilter();
  ExportFilter(const ExportFilter&) = delete;
  ExportFilter& operator=(const ExportFilter&) = delete;

  virtual std::string GetDescription() const;
  virtual std::string GetFileExtension() const;
  virtual std::string GetName() const;
  virtual std::string GetVendor() const;
  virtual bool GetStreaming() const;
  // Paper size in tenths of a millimetre and the report's font.
  virtual void Start(int PaperWidth, int PaperHeight, const ReportFont& Font);
  virtual void EndPage();
  virtual void Finish();
  virtual void NewPage();
  // A graphic with its top-left corner at (Xoff, Yoff) device pixels.
  virtual void AcceptGraphic(long double Xoff, long double Yoff, const Graphic& graphic);
  // No target uses it and the renderer never calls it: text reaches targets
  // through TextOut.
  virtual void AcceptTextControl(long double Xoff, long double Yoff, const Graphic& graphic);
  virtual void AcceptBand(const ReportBand& Band);
  // A text line anchored at (X, Y) in tenths of a millimetre: X is the left
  // edge, right edge or centre by the alignment, Y the top of the line.
  virtual void TextOut(long double X, long double Y, const ReportFont& Font, Color BGColor, Alignment alignment,
                       std::u16string_view Text);
  // The width in device pixels at which the target shows a text line in a
  // font, for a target that draws text with advances of its own (a PDF's
  // font widths, unhinted) rather than the measured pixel advances; nothing
  // for one that shows text as measured. TextOut's alignment always
  // subtracts the measured width.
  virtual std::optional<double> shown_text_width(const ReportFont& Font, std::u16string_view Text) const;
  // A run of TextOut calls that comes again unchanged on later pages (a rich
  // text's lines), anchored at (X, Y) tenths of a millimetre. `key` names the
  // block; the caller keeps it for the block while the document is made.
  // True: the target holds the block from an earlier page at that place and
  // has drawn it again, and the caller sends none of its calls. False: the
  // caller sends them, then end_repeated_block. A target that keeps no
  // blocks (the default) answers false and ignores the end.
  virtual bool begin_repeated_block(const void* key, long double X, long double Y);
  virtual void end_repeated_block();

  // Set by the renderer before Start; not owned.
  void set_owner(const ReportOwner* owner) noexcept { owner_ = owner; }
  const ReportOwner* owner() const noexcept { return owner_; }
  void set_original_device(const ReportDevice* device) noexcept { original_device_ = device; }
  const ReportDevice* original_device() const noexcept { return original_device_; }

  bool active() const noexcept { return active_; }
  const std::string& filename() const noexcept { return filename_; }

 protected:
  const ReportDevice* original_device_ = nullptr;
  bool active_ = false;
  std::string filename_;
  const ReportOwner* owner_ = nullptr;
  std::vector<DocumentLine> final_doc_;  // the output document, line by line
};

}  // namespace nimbra::device
