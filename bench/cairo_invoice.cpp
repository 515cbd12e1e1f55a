#include "cairo_invoice.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace nimbra::bench {
namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};
struct FaceFree {
  void operator()(cairo_font_face_t* f) const noexcept { cairo_font_face_destroy(f); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(status));
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct PngReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
};

cairo_status_t read_png(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (length > r->size - r->position) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->position, length);
  r->position += length;
  return CAIRO_STATUS_SUCCESS;
}

// RGB rows as a cairo RGB24 surface (one 32-bit word a pixel).
Surface raster_surface(const RgbRaster* raster) {
  if (raster == nullptr) return nullptr;
  const auto width = static_cast<int>(raster->width), height = static_cast<int>(raster->height);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  check(cairo_surface_status(surface.get()));
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  for (std::size_t y = 0; y < raster->height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    const std::uint8_t* in = raster->rgb.data() + y * raster->width * 3;
    for (std::size_t x = 0; x < raster->width; ++x)
      row[x] = (std::uint32_t{in[x * 3]} << 16) | (std::uint32_t{in[x * 3 + 1]} << 8) | in[x * 3 + 2];
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

class CairoCanvas final : public ReferenceCanvas {
 public:
  CairoCanvas(cairo_surface_t* pdf, const ReferenceInput& input)
      : pdf_(pdf),
        cr_(cairo_create(pdf)),
        regular_(cairo_toy_font_face_create("Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL)),
        bold_(cairo_toy_font_face_create("Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD)) {
    check(cairo_status(cr_.get()));
    if (!input.logo_png.empty()) {
      PngReader reader{input.logo_png.data(), input.logo_png.size()};
      logo_.reset(cairo_image_surface_create_from_png_stream(read_png, &reader));
      check(cairo_surface_status(logo_.get()));
    }
    seal_ = raster_surface(input.seal);
    cadena_ = raster_surface(input.cadena);
  }

  void finish() {
    check(cairo_status(cr_.get()));
    cr_.reset();
    cairo_surface_finish(pdf_);
    check(cairo_surface_status(pdf_));
  }

  std::string encode(std::string_view utf8) override { return std::string(utf8); }

  void begin_page(double width, double height) override {
    cairo_pdf_surface_set_size(pdf_, width, height);
    height_ = height;
    font_ = nullptr;
  }
  void end_page() override { cairo_show_page(cr_.get()); }

  void fill_rect(double x, double y, double width, double height, bool white) override {
    const double v = white ? 1.0 : 0.0;
    cairo_set_source_rgb(cr_.get(), v, v, v);
    cairo_rectangle(cr_.get(), x, height_ - y - height, width, height);
    cairo_fill(cr_.get());
  }

  bool image_size(ReferenceImage which, double& width, double& height) override {
    cairo_surface_t* image = of(which);
    if (image == nullptr) return false;
    width = cairo_image_surface_get_width(image);
    height = cairo_image_surface_get_height(image);
    return true;
  }

  void draw_image(ReferenceImage which, double x, double y, double width, double height) override {
    cairo_surface_t* image = of(which);
    if (image == nullptr) return;
    cairo_t* cr = cr_.get();
    cairo_save(cr);
    cairo_translate(cr, x, height_ - y - height);
    cairo_scale(cr, width / cairo_image_surface_get_width(image), height / cairo_image_surface_get_height(image));
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void begin_text() override { cairo_set_source_rgb(cr_.get(), 0, 0, 0); }
  void end_text() override {}
  void set_font(bool bold, double size) override {
    cairo_font_face_t* face = bold ? bold_.get() : regular_.get();
    if (face == font_ && size == size_) return;
    cairo_set_font_face(cr_.get(), face);
    cairo_set_font_size(cr_.get(), size);
    font_ = face;
    size_ = size;
  }
  void set_white(bool white) override {
    const double v = white ? 1.0 : 0.0;
    cairo_set_source_rgb(cr_.get(), v, v, v);
  }
  double text_width(const std::string& text) override {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_.get(), text.c_str(), &extents);
    return extents.x_advance;
  }
  void show_text(double x, double y, const std::string& text) override {
    cairo_move_to(cr_.get(), x, height_ - y);
    cairo_show_text(cr_.get(), text.c_str());
  }

 private:
  cairo_surface_t* of(ReferenceImage which) const {
    return (which == ReferenceImage::logo ? logo_ : which == ReferenceImage::seal ? seal_ : cadena_).get();
  }

  cairo_surface_t* pdf_;
  std::unique_ptr<cairo_t, ContextFree> cr_;
  std::unique_ptr<cairo_font_face_t, FaceFree> regular_;
  std::unique_ptr<cairo_font_face_t, FaceFree> bold_;
  Surface logo_, seal_, cadena_;
  double height_ = 0;
  cairo_font_face_t* font_ = nullptr;
  double size_ = 0;
};

}  // namespace

CairoInvoice cairo_invoice_pdf(const ReferenceInput& input) {
  CairoInvoice result;
  Surface pdf(cairo_pdf_surface_create_for_stream(append, &result.pdf, 612, 791));
  check(cairo_surface_status(pdf.get()));
  CairoCanvas canvas(pdf.get(), input);
  result.pages = draw_reference_invoice(input, canvas);
  canvas.finish();
  return result;
}

}  // namespace nimbra::bench
