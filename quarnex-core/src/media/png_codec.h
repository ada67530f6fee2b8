// PNG decoding and encoding over libpng, streaming rows through a RowSink. Errors
// inside libpng (corrupt or truncated data, bad checksums) come back as false or
// nullopt, never as a message on standard error or a process exit. Each call or
// encoder instance is independent; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/raster.h"

namespace quarnex_core::media {

// Decodes `png` to 8-bit gray, gray + alpha, RGB or RGBA (palettes and transparency
// chunks expanded, 16-bit samples reduced) and streams it into `sink`. Interlaced
// images are gathered whole first and refused above `max_buffer_bytes`.
bool decode_png(std::string_view png, RowSink& sink, uint64_t max_buffer_bytes);

// Lossless 8-bit PNG writer: `begin`, `height` rows, then `finish`.
class PngEncoder final : public RowSink {
 public:
  PngEncoder();
  ~PngEncoder() override;
  bool begin(const RasterInfo& info) override;
  bool write_row(const uint8_t* row) override;
  // The encoded file, or nullopt when any step failed or rows are missing.
  std::optional<std::string> finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quarnex_core::media
