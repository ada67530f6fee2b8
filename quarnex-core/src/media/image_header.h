// What media fitting learns about an image from its header alone, before any pixel
// is decoded: the format, the stated size and whether re-encoding would lose
// something the image depends on. Pure functions over the raw bytes, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnex_core::media {

enum class ImageFormat : uint8_t { Png, Jpeg };

struct ImageHeader {
  ImageFormat format;
  uint32_t width;
  uint32_t height;
  // As stored: samples per pixel (a palette counts as RGBA, which transparency may
  // expand it to) and bytes per sample (2 for 16-bit PNG and 12-bit JPEG).
  uint8_t channels = 4;
  uint8_t bytes_per_sample = 1;
};

// Bytes of the whole raster as stored: width × height × channels × bytes per sample.
inline uint64_t raster_bytes(const ImageHeader& h) {
  return uint64_t{h.width} * h.height * h.channels * h.bytes_per_sample;
}

// The format recognised by the leading bytes, or nullopt for anything else.
std::optional<ImageFormat> sniff_format(std::string_view bytes);

// The header of a PNG or JPEG whose size is stated and non-zero, or nullopt when the
// image must be left alone: unknown format, a header cut short or malformed, a JPEG
// whose EXIF orientation is present and not 1 (re-encoding would drop the tag and
// turn the photo), or an animated PNG (re-encoding would keep only its first frame).
std::optional<ImageHeader> read_image_header(std::string_view bytes);

}  // namespace quarnex_core::media
