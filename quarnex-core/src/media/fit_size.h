// The size arithmetic of media fitting, apart from any pixels: the target a cap asks
// for and the aspect-preserving size the resize writes. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>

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

}  // namespace quarnex_core::media
