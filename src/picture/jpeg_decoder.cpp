// JPEG through libjpeg. libjpeg reports errors through error_exit, which here
// longjmps back into jpeg_run_stage; as with PNG, that function and the
// callbacks hold only trivially destructible locals, and the C++ objects live
// in the caller. The decompressor's memory is capped and so is the number of
// progressive scans, which bounds the work a hostile file can ask for. A file
// of several scans (progressive, or one component a scan) keeps every
// coefficient of the picture while it decodes: that need is checked from the
// header against the work limit. Only the window's columns go through the
// inverse transform and colour conversion (libjpeg-turbo's horizontal crop),
// and only its rows are kept; the rest is still read, so damage anywhere is
// handled as before.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "picture/decoder_library.h"
#include "picture/picture_decoder.h"

namespace nimbra::picture {

using platform::RgbBitmap;
namespace {

#define NIMBRA_JPEG_FUNCTIONS(X)                                                                                  \
  X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src) X(jpeg_read_header) \
  X(jpeg_start_decompress) X(jpeg_crop_scanline) X(jpeg_read_scanlines) X(jpeg_finish_decompress)
struct JpegFunctions {
  NIMBRA_JPEG_FUNCTIONS(NIMBRA_DECODER_FIELD)
  NIMBRA_DECODER_BINDERS(JpegFunctions, NIMBRA_JPEG_FUNCTIONS)
};

const JpegFunctions& libjpeg() {
  static const DecoderFunctions<JpegFunctions> functions(NIMBRA_JPEG_LIBRARY);
  return functions.get("JPEG");
}

constexpr int kMaxScans = 500;
constexpr long kMaxWarnings = 1000;

struct JpegJob {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr error{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool cmyk = false;
  bool adobe_inverted = false;
  PictureWindow window;
  RgbBitmap* out = nullptr;        // stage 2: the window's pixels
  std::uint8_t* row = nullptr;     // stage 2: one output row (image width * 4 bytes)
  char message[JMSG_LENGTH_MAX] = {};
};

JpegJob& job_of(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

[[noreturn]] void fail_with(JpegJob& job, const char* message) {
  std::strncpy(job.message, message, sizeof job.message - 1);
  std::longjmp(job.jump, 1);
}

void on_error_exit(j_common_ptr cinfo) {
  JpegJob& job = job_of(cinfo);
  (*cinfo->err->format_message)(cinfo, job.message);
  std::longjmp(job.jump, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  // Warnings of a damaged file are tolerated, but not without end.
  if (level < 0 && cinfo->err->num_warnings++ > kMaxWarnings) fail_with(job_of(cinfo), "Too many JPEG warnings");
}

void on_progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == 0) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) fail_with(job_of(cinfo), "Too many JPEG scans");
}

bool jpeg_run_stage(JpegJob& job, int stage) {
  if (setjmp(job.jump) != 0) return false;
  j_decompress_ptr cinfo = &job.cinfo;
  if (stage == 1) {
    libjpeg().jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    // Beyond this libjpeg would need a backing store, which it has not: it
    // fails instead.
    cinfo->mem->max_memory_to_use = static_cast<long>(kMaxPictureWorkBytes + (std::int64_t{8} << 20));
    cinfo->progress = &job.progress;
    libjpeg().jpeg_mem_src(cinfo, job.data, static_cast<unsigned long>(job.size));
    libjpeg().jpeg_read_header(cinfo, TRUE);
    job.cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    job.adobe_inverted = job.cmyk && cinfo->saw_Adobe_marker;
    cinfo->out_color_space = job.cmyk ? JCS_CMYK : JCS_RGB;
  } else if (stage == 2) {
    libjpeg().jpeg_start_decompress(cinfo);
    if (cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
        (cinfo->output_components != 3 && cinfo->output_components != 4))
      fail_with(job, "Unexpected JPEG output format");
    // Widened to whole blocks by libjpeg, and by a margin so that the
    // window's last columns are upsampled from their true neighbours.
    constexpr JDIMENSION kMargin = 16;
    if (static_cast<JDIMENSION>(job.window.width) + kMargin < cinfo->output_width) {
      JDIMENSION left = 0, width = static_cast<JDIMENSION>(job.window.width) + kMargin;
      libjpeg().jpeg_crop_scanline(cinfo, &left, &width);
    }
    const JDIMENSION width = std::min<JDIMENSION>(cinfo->output_width, static_cast<JDIMENSION>(job.out->width()));
    const auto channels = static_cast<std::size_t>(cinfo->output_components);
    std::span<std::uint8_t> out = job.out->data();
    while (cinfo->output_scanline < cinfo->output_height) {
      const JDIMENSION line = cinfo->output_scanline;
      JSAMPROW row = job.row;
      if (libjpeg().jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
      if (line >= static_cast<JDIMENSION>(job.out->height())) continue;
      std::uint8_t* dest = out.data() + static_cast<std::size_t>(line) * width * 3;
      if (channels != 4) {
        std::memcpy(dest, row, static_cast<std::size_t>(width) * 3);
        continue;
      }
      for (JDIMENSION x = 0; x < width; ++x) {
        // Adobe files store inverted CMYK, as libjpeg hands it on: a value
        // of 255 is no ink. Others store ink amounts.
        unsigned c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
        if (!job.adobe_inverted) {
          c = 255 - c;
          m = 255 - m;
          y = 255 - y;
          k = 255 - k;
        }
        dest[x * 3] = static_cast<std::uint8_t>((c * k + 127) / 255);
        dest[x * 3 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        dest[x * 3 + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
      }
    }
    libjpeg().jpeg_finish_decompress(cinfo);
  }
  return true;
}

class JpegHandle {
 public:
  explicit JpegHandle(JpegJob& job) : job_(job) {
    job.cinfo.err = libjpeg().jpeg_std_error(&job.error);
    job.cinfo.client_data = &job;
    job.error.error_exit = on_error_exit;
    job.error.emit_message = on_message;
    job.progress.progress_monitor = on_progress;
  }
  ~JpegHandle() { libjpeg().jpeg_destroy_decompress(&job_.cinfo); }
  JpegHandle(const JpegHandle&) = delete;
  JpegHandle& operator=(const JpegHandle&) = delete;

 private:
  JpegJob& job_;
};

}  // namespace

// Bytes of the whole-picture coefficient buffer a file of several scans needs:
// every component's blocks, padded to whole MCUs, at 64 16-bit coefficients.
std::int64_t coefficient_bytes(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return 0;
  std::int64_t blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    const auto round_up = [](std::int64_t n, std::int64_t to) { return to > 0 ? (n + to - 1) / to * to : n; };
    blocks += round_up(c.width_in_blocks, c.h_samp_factor) * round_up(c.height_in_blocks, c.v_samp_factor);
  }
  return blocks * static_cast<std::int64_t>(sizeof(JBLOCK));
}

RgbBitmap decode_jpeg(std::span<const std::uint8_t> bytes, PictureWindow window) {
  if (bytes.empty()) return {};
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw PictureError("Not a JPEG file");
  libjpeg();
  JpegJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  JpegHandle handle(job);
  if (!jpeg_run_stage(job, 1)) throw PictureError(job.message);
  check_picture_size(job.cinfo.image_width, job.cinfo.image_height);
  check_picture_work(coefficient_bytes(job.cinfo));
  const auto width = static_cast<int>(job.cinfo.image_width);
  const auto height = static_cast<int>(job.cinfo.image_height);
  RgbBitmap bitmap(std::clamp(window.width, 0, width), std::clamp(window.height, 0, height));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  job.window = window;
  job.out = &bitmap;
  job.row = row.data();
  if (!jpeg_run_stage(job, 2)) throw PictureError(job.message);
  return bitmap;
}

}  // namespace nimbra::picture
