// Images generated for the media tests, and a decoder that gathers a whole raster.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "media/raster.h"

namespace quarnex_test {

// Sample value of channel `c` at (x, y).
using PixelFn = std::function<uint8_t(uint32_t x, uint32_t y, uint8_t c)>;

// A smooth pattern that compresses well and whose downscale is predictable.
uint8_t gradient(uint32_t x, uint32_t y, uint8_t c, uint32_t width, uint32_t height);

std::string make_png(uint32_t width, uint32_t height, uint8_t channels, const PixelFn& pixel);
std::string make_jpeg(uint32_t width, uint32_t height, uint8_t channels, const PixelFn& pixel, int quality = 90);

// A JPEG with an APP1 EXIF segment holding the given orientation placed after SOI.
std::string with_exif_orientation(std::string_view jpeg, uint16_t orientation, bool little_endian);

struct Raster {
  quarnex_core::media::RasterInfo info;
  std::vector<uint8_t> pixels;
  uint8_t at(uint32_t x, uint32_t y, uint8_t c) const {
    return pixels[(size_t{y} * info.width + x) * info.channels + c];
  }
};

// Gathers the rows a producer streams; fails on a row count or shape mismatch.
class RasterCollector final : public quarnex_core::media::RowSink {
 public:
  bool begin(const quarnex_core::media::RasterInfo& info) override;
  bool write_row(const uint8_t* row) override;
  Raster raster;
};

// Decodes a PNG or JPEG file; an empty raster when it cannot be decoded.
Raster decode_image(std::string_view bytes);

}  // namespace quarnex_test
