// The size arithmetic of media fitting, apart from any pixels: the target a cap asks
// for and the aspect-preserving size the resize writes. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "media/image_header.h"
#include "media/media.h"

namespace quarnex_core::media {

struct Size {
  uint32_t width;
  uint32_t height;
  friend bool operator==(const Size&, const Size&) = default;
};

// The size an image of width × height must be brought to under `cap` (scaled down
// by the tightest of the three limits, then snapped to the tile), or nullopt when it
// already complies.
std::optional<Size> target_size(uint32_t width, uint32_t height, const Cap& cap);

// The size written for a target: both sides scaled by the smaller of the two ratios,
// rounded to the nearest pixel and at least 1.
Size aspect_fit(uint32_t width, uint32_t height, Size target);

// Limits on what one image may cost to decode; an image beyond any of them is a
// decompression bomb (a few hundred kilobytes can state gigabytes of pixels) and is
// left unchanged.
inline constexpr uint64_t MAX_DECODE_PIXELS = uint64_t{1} << 26;   // 8192 × 8192
inline constexpr uint64_t MAX_RASTER_BYTES = uint64_t{256} << 20;  // the raster as stored
inline constexpr uint32_t MAX_DECODE_SIDE = 32768;                 // ten times any provider's edge

// Whether decoding the image stays within the three limits above.
bool decode_within_limits(const ImageHeader& header);

}  // namespace quarnex_core::media
