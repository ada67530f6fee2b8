// Fitting inline images under a provider's size caps. Pure functions: bytes in,
// bytes (or nothing) out; safe on any thread and on hostile input (an absurd stated
// size, truncated or corrupt data, or a non-image leaves the image unchanged).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quarnex_core::media {

struct Cap {
  uint64_t max_pixels;      // width × height limit
  uint32_t max_long_edge;   // limit on the longer side
  uint32_t max_short_edge;  // limit on the shorter side
  uint32_t tile;            // tile size for edge snapping; 0 for none
};

inline constexpr uint64_t NO_PIXEL_LIMIT = std::numeric_limits<uint64_t>::max();
inline constexpr uint32_t NO_EDGE_LIMIT = std::numeric_limits<uint32_t>::max();
inline constexpr Cap OPENAI_CAP{NO_PIXEL_LIMIT, 2048, 768, 512};
inline constexpr Cap ANTHROPIC_CAP{1'150'000, 1568, NO_EDGE_LIMIT, 0};
inline constexpr Cap GOOGLE_CAP{NO_PIXEL_LIMIT, 3072, NO_EDGE_LIMIT, 0};

// The decoding work that fitting may spend on the images of one request, in source
// pixels: each image that is decoded takes its width × height, and an image that
// would take more than remains is left unchanged. One budget per request, owned by
// the caller that walks the request's images; not shared between threads.
class FitBudget {
 public:
  // 2^26 pixels: all fitting of one call costs at most what one 8192 × 8192 image does.
  static constexpr uint64_t PER_CALL_PIXELS = uint64_t{1} << 26;

  FitBudget() = default;
  explicit FitBudget(uint64_t pixels) : remaining_(pixels) {}

  // Takes `pixels` and returns true, or takes nothing and returns false when fewer
  // remain.
  bool take(uint64_t pixels) {
    if (pixels > remaining_) return false;
    remaining_ -= pixels;
    return true;
  }
  uint64_t remaining() const { return remaining_; }

 private:
  uint64_t remaining_ = PER_CALL_PIXELS;
};

// The image (standard Base64 with padding) fitted under the cap, or nullopt when it
// is to stay unchanged. An image whose decode would exceed the fixed limits (see
// fit_size.h) or what remains of `budget` stays unchanged.
std::optional<std::string> fit_to_cap(std::string_view base64, const Cap& cap, FitBudget& budget);
// The same with a budget of its own.
std::optional<std::string> fit_to_cap(std::string_view base64, const Cap& cap);
// The same for a data URI, always under the OpenAI cap.
std::optional<std::string> fit_data_uri(std::string_view data_uri, FitBudget& budget);
std::optional<std::string> fit_data_uri(std::string_view data_uri);
// A JPEG's EXIF orientation from the bytes of its APP1 segment.
std::optional<uint16_t> exif_orientation_from_app1(std::string_view app1);

}  // namespace quarnex_core::media
