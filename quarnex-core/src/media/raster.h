// The streaming raster interface shared by the image decoders, the resizer and the
// encoders: a producer announces the raster's shape once, then hands over its rows
// top to bottom. Rows are 8-bit samples, `channels` per pixel, interleaved: 1 gray,
// 2 gray + alpha, 3 RGB, 4 RGBA. Streaming keeps memory to a few rows, whatever the
// image's size. A sink belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace quarnex_core::media {

struct RasterInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t channels = 0;
  std::string icc_profile;  // embedded colour profile to carry over; empty for none
};

inline bool has_alpha(uint8_t channels) { return channels == 2 || channels == 4; }

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once before any row; false refuses the raster.
  virtual bool begin(const RasterInfo& info) = 0;
  // Called `height` times with `width * channels` bytes; false stops the producer.
  virtual bool write_row(const uint8_t* row) = 0;
};

}  // namespace quarnex_core::media
