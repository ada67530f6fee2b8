/*
 * Computes sizes for media fitting without touching any pixels. `target_size` scales an image down
 * by the tightest of its cap limits and snaps each side to the cap's tile; `aspect_fit` turns that
 * target into the aspect-preserving size that is written. `decode_within_limits` rejects images
 * whose stated size costs too much to decode.
 */
#include "media/fit_size.h"

#include <algorithm>
#include <cmath>

namespace quarnex_core::media {
namespace {

// Flooring a tiny scale can produce 0, so every side is kept at 1 or more.
uint32_t clamp_side(double v) { return static_cast<uint32_t>(std::clamp(v, 1.0, 4294967295.0)); }

}  // namespace

std::optional<Size> target_size(uint32_t width, uint32_t height, const Cap& cap) {
  const uint32_t long_edge = std::max(width, height);
  const uint32_t short_edge = std::min(width, height);
  const uint64_t pixels = uint64_t{width} * height;
  double s = 1.0;
  // For example, a 4000×3000 image under a long-edge cap of 2000 gets s = 0.5, giving a target of
  // 2000×1500.
  if (cap.max_long_edge < long_edge) s = std::min(static_cast<double>(cap.max_long_edge) / long_edge, 1.0);
  if (cap.max_short_edge < short_edge) s = std::min(static_cast<double>(cap.max_short_edge) / short_edge, s);
  if (cap.max_pixels < pixels) {
    s = std::min(std::sqrt(static_cast<double>(cap.max_pixels) / static_cast<double>(pixels)), s);
  }
  Size target{width, height};
  if (s < 1.0) {
    target.width = clamp_side(std::floor(width * s));
    target.height = clamp_side(std::floor(height * s));
  }
  // Snapping only ever shrinks a side and only when the remainder is under a tenth of the tile:
  // with a tile of 512, 1030 becomes 1024 (the remainder 6 is under 51). This can change the size
  // even when s stayed 1.
  if (cap.tile != 0) {
    for (uint32_t* side : {&target.width, &target.height}) {
      if (*side > cap.tile) {
        const uint32_t r = *side % cap.tile;
        if (r < cap.tile / 10) *side -= r;
      }
    }
  }
  if (target.width == width && target.height == height) return std::nullopt;
  return target;
}

Size aspect_fit(uint32_t width, uint32_t height, Size target) {
  // After snapping, the two ratios can differ; taking the smaller one keeps both written sides
  // within the target.
  const double ratio = std::min(static_cast<double>(target.width) / width, static_cast<double>(target.height) / height);
  return Size{clamp_side(std::round(width * ratio)), clamp_side(std::round(height * ratio))};
}

bool decode_within_limits(const ImageHeader& header) {
  // The products are computed in 64 bits so that two sides up to 32768 cannot overflow.
  return header.width <= MAX_DECODE_SIDE && header.height <= MAX_DECODE_SIDE &&
         uint64_t{header.width} * header.height <= MAX_DECODE_PIXELS && raster_bytes(header) <= MAX_RASTER_BYTES;
}

}  // namespace quarnex_core::media
