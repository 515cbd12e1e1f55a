// PNG through libpng. libpng reports errors by longjmp: every libpng call
// runs inside png_run_stage, whose locals (and those of the callbacks it
// jumps over) are all trivially destructible, so no C++ destructor is ever
// skipped. The C++ objects (the pixel buffer, the handles' owner) live in the
// caller, outside the jump.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/picture_decoder.h"

namespace nimbra::platform {
namespace {

// Everything the stages share; plain data only.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  png_bytepp rows = nullptr;  // stage 2: one pointer a row of RGBA output
  char message[160] = {};
};

void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > job->size - job->position) png_error(png, "PNG data cut short");
  std::memcpy(out, job->data + job->position, length);
  job->position += length;
}

void on_error(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->message, message != nullptr ? message : "PNG error", sizeof job->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Stage 1 reads the header and sets the transformations to 8-bit RGBA;
// stage 2 reads the rows. Returns false after a libpng error.
bool png_run_stage(PngJob& job, int stage) {
  if (setjmp(png_jmpbuf(job.png)) != 0) return false;
  if (stage == 1) {
    png_set_read_fn(job.png, &job, read_bytes);
    // libpng's own limit on the size stays wide (a million pixels a side):
    // our limit is checked after the header, with its own message.
    png_set_chunk_malloc_max(job.png, 32U << 20);
    png_read_info(job.png, job.info);
    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    const int color_type = png_get_color_type(job.png, job.info);
    png_set_expand(job.png);  // palette to RGB, low grey depths to 8, tRNS to alpha
    png_set_scale_16(job.png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job.png);
    png_set_add_alpha(job.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(job.width) * 4)
      png_error(job.png, "unexpected PNG row size");
  } else {
    png_read_image(job.png, job.rows);
  }
  return true;
}

// Owns the libpng read and info structures.
class PngHandles {
 public:
  explicit PngHandles(PngJob& job) : job_(job) {
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning);
    if (job.png == nullptr) throw PictureError("PNG decoder could not start");
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) {
      png_destroy_read_struct(&job.png, nullptr, nullptr);
      throw PictureError("PNG decoder could not start");
    }
  }
  ~PngHandles() { png_destroy_read_struct(&job_.png, &job_.info, nullptr); }
  PngHandles(const PngHandles&) = delete;
  PngHandles& operator=(const PngHandles&) = delete;

 private:
  PngJob& job_;
};

}  // namespace

RgbBitmap DecodePng(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw PictureError("Not a PNG file");
  PngJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  PngHandles handles(job);
  if (!png_run_stage(job, 1)) throw PictureError(job.message);
  check_picture_size(job.width, job.height);

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(job.width) * job.height * 4);
  std::vector<png_bytep> rows(job.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = rgba.data() + y * job.width * 4;
  job.rows = rows.data();
  if (!png_run_stage(job, 2)) throw PictureError(job.message);
  return rgba_over_white(rgba, static_cast<int>(job.width), static_cast<int>(job.height));
}

}  // namespace nimbra::platform
