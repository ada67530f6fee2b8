// libjpeg reports errors through `error_exit`, which must not return; ours long-jumps
// back to the guard around the libjpeg call that failed. Warnings go the same way:
// libjpeg warns (and then invents data) on a truncated or damaged stream, and such an
// image is left alone rather than re-encoded with grey blocks. Each guard wraps one
// libjpeg call and holds no object with a destructor, so the jump skips nothing that
// needs cleaning up; the libjpeg objects are destroyed by their owners after.
#include "media/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace quarnex_core::media {
namespace {

// Working memory libjpeg may take for one image (progressive images buffer all of
// their coefficients); beyond it the image is refused instead of exhausting memory.
constexpr long MAX_JPEG_MEMORY = 512L << 20;

struct ErrorManager {
  jpeg_error_mgr base;  // first member: libjpeg passes a pointer to it
  std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0) on_error(cinfo);  // a warning: the data is damaged
}
void on_output(j_common_ptr) {}

void install(ErrorManager& err) {
  jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.emit_message = on_message;
  err.base.output_message = on_output;
}

template <typename F>
bool guarded(ErrorManager& err, F&& call) {
  if (setjmp(err.jump)) return false;
  call();
  return true;
}

constexpr int ICC_MARKER = JPEG_APP0 + 2;

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace

bool decode_jpeg(std::string_view bytes, RowSink& sink) {
  Decompressor d;
  install(d.err);
  d.cinfo.err = &d.err.base;
  if (!guarded(d.err, [&] { jpeg_create_decompress(&d.cinfo); })) return false;
  d.created = true;
  d.cinfo.mem->max_memory_to_use = MAX_JPEG_MEMORY;
  bool header_ok = guarded(d.err, [&] {
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&d.cinfo, ICC_MARKER, 0xFFFF);
    jpeg_read_header(&d.cinfo, TRUE);
  });
  if (!header_ok) return false;

  RasterInfo raster;
  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d.cinfo.out_color_space = JCS_GRAYSCALE;
      raster.channels = 1;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      d.cinfo.out_color_space = JCS_RGB;
      raster.channels = 3;
      break;
    default:
      return false;  // CMYK and YCCK
  }
  JOCTET* icc = nullptr;
  unsigned int icc_length = 0;
  if (guarded(d.err, [&] { jpeg_read_icc_profile(&d.cinfo, &icc, &icc_length); }) && icc) {
    raster.icc_profile.assign(reinterpret_cast<const char*>(icc), icc_length);
    std::free(icc);
  }
  if (!guarded(d.err, [&] { jpeg_start_decompress(&d.cinfo); })) return false;
  if (d.cinfo.output_components != raster.channels) return false;
  raster.width = d.cinfo.output_width;
  raster.height = d.cinfo.output_height;
  if (!sink.begin(raster)) return false;

  std::vector<JSAMPLE> row(size_t{raster.width} * raster.channels);
  JSAMPROW rows[1] = {row.data()};
  for (uint32_t y = 0; y < raster.height; ++y) {
    JDIMENSION got = 0;
    if (!guarded(d.err, [&] { got = jpeg_read_scanlines(&d.cinfo, rows, 1); }) || got != 1) return false;
    if (!sink.write_row(row.data())) return false;
  }
  return guarded(d.err, [&] { jpeg_finish_decompress(&d.cinfo); });
}

struct JpegEncoder::State {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* buffer = nullptr;  // owned by libjpeg's memory destination
  unsigned long size = 0;
  int quality = 90;
  bool created = false;
  bool started = false;
  bool failed = false;
  uint32_t rows_left = 0;
};

JpegEncoder::JpegEncoder(int quality) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.quality = quality;
  install(s.err);
  s.cinfo.err = &s.err.base;
  s.created = guarded(s.err, [&] { jpeg_create_compress(&s.cinfo); });
  s.failed = !s.created;
}

JpegEncoder::~JpegEncoder() {
  State& s = *state_;
  if (s.created) jpeg_destroy_compress(&s.cinfo);
  std::free(s.buffer);
}

bool JpegEncoder::begin(const RasterInfo& raster) {
  State& s = *state_;
  if (s.failed || s.started || (raster.channels != 1 && raster.channels != 3)) return false;
  s.started = true;
  s.rows_left = raster.height;
  const bool ok = guarded(s.err, [&] {
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = raster.width;
    s.cinfo.image_height = raster.height;
    s.cinfo.input_components = raster.channels;
    s.cinfo.in_color_space = raster.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, s.quality, TRUE);
    s.cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&s.cinfo, TRUE);
    if (!raster.icc_profile.empty()) {
      jpeg_write_icc_profile(&s.cinfo, reinterpret_cast<const JOCTET*>(raster.icc_profile.data()),
                             static_cast<unsigned int>(raster.icc_profile.size()));
    }
  });
  if (!ok) s.failed = true;
  return ok;
}

bool JpegEncoder::write_row(const uint8_t* row) {
  State& s = *state_;
  if (s.failed || !s.started || s.rows_left == 0) return false;
  JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
  JDIMENSION written = 0;
  if (!guarded(s.err, [&] { written = jpeg_write_scanlines(&s.cinfo, rows, 1); }) || written != 1) {
    s.failed = true;
    return false;
  }
  --s.rows_left;
  return true;
}

std::optional<std::string> JpegEncoder::finish() {
  State& s = *state_;
  if (s.failed || !s.started || s.rows_left != 0) return std::nullopt;
  if (!guarded(s.err, [&] { jpeg_finish_compress(&s.cinfo); })) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(s.buffer), s.size);
}

}  // namespace quarnex_core::media
