// PNG through libpng. libpng reports errors by longjmp: every libpng call
// runs inside png_run_stage, whose locals (and those of the callbacks it
// jumps over) are all trivially destructible, so no C++ destructor is ever
// skipped. The C++ objects (the pixel buffer, the handles' owner) live in the
// caller, outside the jump.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;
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
  int passes = 1;
  // Stage 2: the first `kept` rows of RGBA output go to `rows`; every later
  // row is read (so that damage anywhere is still found) into `scratch`.
  png_bytep rows = nullptr;
  png_uint_32 kept = 0;
  png_bytep scratch = nullptr;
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
    png_set_chunk_malloc_max(job.png, 8U << 20);
    // Nothing in text, profile or palette-suggestion chunks is drawn: they
    // are skipped rather than kept (a thousand compressed text chunks could
    // otherwise each take the chunk limit).
    static constexpr png_byte kSkipped[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt\0eXIf";
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
    png_read_info(job.png, job.info);
    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    const int color_type = png_get_color_type(job.png, job.info);
    png_set_expand(job.png);  // palette to RGB, low grey depths to 8, tRNS to alpha
    png_set_scale_16(job.png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job.png);
    png_set_add_alpha(job.png, 0xFF, PNG_FILLER_AFTER);
    job.passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != static_cast<png_size_t>(job.width) * 4)
      png_error(job.png, "unexpected PNG row size");
  } else {
    // Row by row as png_read_image does, pass after pass for an interlaced
    // picture: a kept row collects its pixels from every pass.
    const std::size_t row_bytes = static_cast<std::size_t>(job.width) * 4;
    for (int pass = 0; pass < job.passes; ++pass)
      for (png_uint_32 y = 0; y < job.height; ++y)
        png_read_row(job.png, y < job.kept ? job.rows + y * row_bytes : job.scratch, nullptr);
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

RgbBitmap decode_png(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw PictureError("Not a PNG file");
  PngJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  PngHandles handles(job);
  if (!png_run_stage(job, 1)) throw PictureError(job.message);
  check_picture_size(job.width, job.height);

  const std::size_t row_bytes = static_cast<std::size_t>(job.width) * 4;
  job.kept = std::min(job.height, static_cast<png_uint_32>(std::max(window.height, 0)));
  std::vector<std::uint8_t> rgba(row_bytes * job.kept);
  std::vector<std::uint8_t> scratch(job.kept < job.height ? row_bytes : 0);
  job.rows = rgba.data();
  job.scratch = scratch.data();
  if (!png_run_stage(job, 2)) throw PictureError(job.message);
  return rgba_over_white(rgba, static_cast<int>(job.width), static_cast<int>(job.height), row_bytes, window);
}

}  // namespace nimbra::picture
