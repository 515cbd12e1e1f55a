#include "haru_invoice.h"

#include <hpdf.h>

#include <stdexcept>
#include <string>

namespace nimbra::bench {
namespace {

struct ErrorState {
  HPDF_STATUS error = HPDF_OK;
  HPDF_STATUS detail = HPDF_OK;
};

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
  auto* state = static_cast<ErrorState*>(user_data);
  if (state->error == HPDF_OK) {
    state->error = error;
    state->detail = detail;
  }
}

struct Document {
  HPDF_Doc pdf;
  explicit Document(ErrorState& errors) : pdf(HPDF_New(on_error, &errors)) {
    if (pdf == nullptr) throw std::runtime_error("HPDF_New failed");
  }
  ~Document() { HPDF_Free(pdf); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
};

class HaruCanvas final : public ReferenceCanvas {
 public:
  HaruCanvas(HPDF_Doc pdf, const ReferenceInput& input) : pdf_(pdf) {
    regular_ = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    bold_ = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    if (!input.logo_png.empty())
      logo_ = HPDF_LoadPngImageFromMem(pdf, input.logo_png.data(), static_cast<HPDF_UINT>(input.logo_png.size()));
    auto raw = [&](const RgbRaster* r) -> HPDF_Image {
      return r == nullptr ? nullptr
                          : HPDF_LoadRawImageFromMem(pdf, r->rgb.data(), r->width, r->height, HPDF_CS_DEVICE_RGB, 8);
    };
    seal_ = raw(input.seal);
    cadena_ = raw(input.cadena);
  }

  std::string encode(std::string_view utf8) override { return win_ansi(utf8); }

  void begin_page(double width, double height) override {
    page_ = HPDF_AddPage(pdf_);
    HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(width));
    HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(height));
  }
  void end_page() override {}

  void fill_rect(double x, double y, double width, double height, bool white) override {
    const HPDF_REAL v = white ? 1.0f : 0.0f;
    HPDF_Page_SetRGBFill(page_, v, v, v);
    HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), static_cast<HPDF_REAL>(width),
                        static_cast<HPDF_REAL>(height));
    HPDF_Page_Fill(page_);
  }

  bool image_size(ReferenceImage which, double& width, double& height) override {
    HPDF_Image image = of(which);
    if (image == nullptr) return false;
    width = HPDF_Image_GetWidth(image);
    height = HPDF_Image_GetHeight(image);
    return true;
  }

  void draw_image(ReferenceImage which, double x, double y, double width, double height) override {
    HPDF_Image image = of(which);
    if (image == nullptr) return;
    HPDF_Page_DrawImage(page_, image, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
  }

  void begin_text() override {
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetRGBFill(page_, 0, 0, 0);
  }
  void end_text() override { HPDF_Page_EndText(page_); }
  void set_font(bool bold, double size) override {
    HPDF_Page_SetFontAndSize(page_, bold ? bold_ : regular_, static_cast<HPDF_REAL>(size));
  }
  void set_white(bool white) override {
    const HPDF_REAL v = white ? 1.0f : 0.0f;
    HPDF_Page_SetRGBFill(page_, v, v, v);
  }
  double text_width(const std::string& text) override {
    return static_cast<double>(HPDF_Page_TextWidth(page_, text.c_str()));
  }
  void show_text(double x, double y, const std::string& text) override {
    HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), text.c_str());
  }

 private:
  HPDF_Image of(ReferenceImage which) const {
    return which == ReferenceImage::logo ? logo_ : which == ReferenceImage::seal ? seal_ : cadena_;
  }

  HPDF_Doc pdf_;
  HPDF_Page page_ = nullptr;
  HPDF_Font regular_ = nullptr;
  HPDF_Font bold_ = nullptr;
  HPDF_Image logo_ = nullptr;
  HPDF_Image seal_ = nullptr;
  HPDF_Image cadena_ = nullptr;
};

}  // namespace

HaruInvoice haru_invoice_pdf(const ReferenceInput& input) {
  ErrorState errors;
  Document document(errors);
  HPDF_SetCompressionMode(document.pdf, HPDF_COMP_ALL);
  HaruCanvas canvas(document.pdf, input);
  if (errors.error != HPDF_OK) throw std::runtime_error("libharu error " + std::to_string(errors.error));
  HaruInvoice result;
  result.pages = draw_reference_invoice(input, canvas);
  HPDF_SaveToStream(document.pdf);
  if (errors.error != HPDF_OK)
    throw std::runtime_error("libharu error " + std::to_string(errors.error) + " (" + std::to_string(errors.detail) + ")");
  HPDF_UINT32 size = HPDF_GetStreamSize(document.pdf);
  result.pdf.resize(size);
  HPDF_ReadFromStream(document.pdf, result.pdf.data(), &size);
  result.pdf.resize(size);
  return result;
}

}  // namespace nimbra::bench
