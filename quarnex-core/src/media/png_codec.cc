// libpng reports errors by calling an error function that must not return; ours
// long-jumps back to the guard around the libpng call that failed. Each guard wraps
// one libpng call and holds no object with a destructor, so the jump skips nothing
// that needs cleaning up; the libpng structures are destroyed by their owners after.
#include "media/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace quarnex_core::media {
namespace {

// Ancillary chunks (text, profiles) larger than this are refused by libpng.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 8u << 20;

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Runs `call` under a jump target for libpng errors; false when libpng failed.
template <typename F>
bool guarded(png_structp png, F&& call) {
  if (setjmp(png_jmpbuf(png))) return false;
  call();
  return true;
}

struct MemoryReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->pos) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->pos, length);
  reader->pos += length;
}

struct ReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadHandles() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// Sets up the expansions to 8-bit samples; returns the number of interlace passes.
int configure_read(png_structp png, png_infop info) {
  png_read_info(png, info);
  const png_byte color = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return passes;
}

}  // namespace

bool decode_png(std::string_view bytes, RowSink& sink, uint64_t max_buffer_bytes) {
  ReadHandles h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!h.png) return false;
  h.info = png_create_info_struct(h.png);
  if (!h.info) return false;
  MemoryReader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  png_set_read_fn(h.png, &reader, read_from_memory);
  png_set_chunk_malloc_max(h.png, MAX_CHUNK_BYTES);
  png_set_user_limits(h.png, 0x7FFFFFFF, 0x7FFFFFFF);

  int passes = 0;
  if (!guarded(h.png, [&] { passes = configure_read(h.png, h.info); })) return false;
  RasterInfo raster;
  raster.width = png_get_image_width(h.png, h.info);
  raster.height = png_get_image_height(h.png, h.info);
  raster.channels = png_get_channels(h.png, h.info);
  if (raster.channels < 1 || raster.channels > 4 || png_get_bit_depth(h.png, h.info) != 8) return false;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_length = 0;
  if (png_get_iCCP(h.png, h.info, &name, &compression, &profile, &profile_length) && profile) {
    raster.icc_profile.assign(reinterpret_cast<const char*>(profile), profile_length);
  }
  const size_t row_bytes = size_t{raster.width} * raster.channels;
  if (!sink.begin(raster)) return false;

  if (passes <= 1) {
    std::vector<png_byte> row(row_bytes);
    for (uint32_t y = 0; y < raster.height; ++y) {
      if (!guarded(h.png, [&] { png_read_row(h.png, row.data(), nullptr); })) return false;
      if (!sink.write_row(row.data())) return false;
    }
  } else {
    // Interlaced rows arrive in several passes over the whole image.
    const uint64_t total = uint64_t{row_bytes} * raster.height;
    if (total > max_buffer_bytes) return false;
    std::vector<png_byte> image(total);
    for (int pass = 0; pass < passes; ++pass) {
      for (uint32_t y = 0; y < raster.height; ++y) {
        png_bytep row = image.data() + size_t{y} * row_bytes;
        if (!guarded(h.png, [&] { png_read_row(h.png, row, nullptr); })) return false;
      }
    }
    for (uint32_t y = 0; y < raster.height; ++y) {
      if (!sink.write_row(image.data() + size_t{y} * row_bytes)) return false;
    }
  }
  // The rest of the file (end chunks, checksums) must be intact too.
  return guarded(h.png, [&] { png_read_end(h.png, nullptr); });
}

struct PngEncoder::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string out;
  bool failed = false;
  uint32_t rows_left = 0;
  bool started = false;
};

namespace {

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngEncoder::State*>(png_get_io_ptr(png));
  if (state->failed) return;
  try {
    state->out.append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    state->failed = true;  // reported by finish()
  }
}
void flush_memory(png_structp) {}

int color_type_for(uint8_t channels) {
  switch (channels) {
    case 1:
      return PNG_COLOR_TYPE_GRAY;
    case 2:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
      return PNG_COLOR_TYPE_RGB;
    default:
      return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

}  // namespace

PngEncoder::PngEncoder() : state_(std::make_unique<State>()) {
  state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (state_->png) state_->info = png_create_info_struct(state_->png);
  if (!state_->png || !state_->info) state_->failed = true;
}

PngEncoder::~PngEncoder() {
  if (state_->png) png_destroy_write_struct(&state_->png, state_->info ? &state_->info : nullptr);
}

bool PngEncoder::begin(const RasterInfo& raster) {
  State& s = *state_;
  if (s.failed || s.started || raster.channels < 1 || raster.channels > 4) return false;
  s.started = true;
  s.rows_left = raster.height;
  png_set_write_fn(s.png, &s, write_to_memory, flush_memory);
  // Problems libpng calls benign (such as a colour profile it finds inconsistent)
  // only leave the chunk out instead of failing the image.
  png_set_benign_errors(s.png, 1);
  const bool ok = guarded(s.png, [&] {
    png_set_IHDR(s.png, s.info, raster.width, raster.height, 8, color_type_for(raster.channels), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!raster.icc_profile.empty()) {
      png_set_iCCP(s.png, s.info, "icc", PNG_COMPRESSION_TYPE_BASE,
                   reinterpret_cast<png_const_bytep>(raster.icc_profile.data()),
                   static_cast<png_uint_32>(raster.icc_profile.size()));
    }
    // zlib level 3: on photographic content about twice as fast as the default 6 for
    // output of the same size or smaller.
    png_set_compression_level(s.png, 3);
    png_write_info(s.png, s.info);
  });
  if (!ok) s.failed = true;
  return ok;
}

bool PngEncoder::write_row(const uint8_t* row) {
  State& s = *state_;
  if (s.failed || !s.started || s.rows_left == 0) return false;
  if (!guarded(s.png, [&] { png_write_row(s.png, const_cast<png_bytep>(row)); })) {
    s.failed = true;
    return false;
  }
  --s.rows_left;
  return !s.failed;
}

std::optional<std::string> PngEncoder::finish() {
  State& s = *state_;
  if (s.failed || !s.started || s.rows_left != 0) return std::nullopt;
  if (!guarded(s.png, [&] { png_write_end(s.png, nullptr); }) || s.failed) return std::nullopt;
  return std::move(s.out);
}

}  // namespace quarnex_core::media
