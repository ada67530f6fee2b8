// JPEG decoding and encoding over libjpeg-turbo, streaming rows through a RowSink.
// libjpeg's default error handling prints and exits the process; here every error,
// and every warning (corrupt or truncated data), ends the call with false or nullopt
// instead. Each call or encoder instance is independent; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/raster.h"

namespace quarnex_core::media {

// Decodes a grayscale or colour JPEG to 8-bit gray or RGB and streams it into `sink`,
// carrying its ICC profile. CMYK images are refused.
bool decode_jpeg(std::string_view jpeg, RowSink& sink);

// Baseline JPEG writer with the standard tables scaled for `quality` (1..100) and
// optimised Huffman tables: `begin`, `height` rows, then `finish`.
class JpegEncoder final : public RowSink {
 public:
  explicit JpegEncoder(int quality);
  ~JpegEncoder() override;
  bool begin(const RasterInfo& info) override;
  bool write_row(const uint8_t* row) override;
  // The encoded file, or nullopt when any step failed or rows are missing.
  std::optional<std::string> finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quarnex_core::media
