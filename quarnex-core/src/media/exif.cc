// EXIF orientation: the Orientation entry (tag 0x0112) of the first image directory
// of the TIFF structure inside a JPEG's APP1 segment. Only that directory is read;
// every offset is checked against the segment, so hostile offsets yield nullopt.
#include <cstdint>

#include "media/media.h"

namespace quarnex_core::media {
namespace {

constexpr uint16_t ORIENTATION_TAG = 0x0112;
constexpr size_t TIFF_START = 6;  // after "Exif\0\0"
constexpr size_t ENTRY_SIZE = 12;

struct TiffReader {
  std::string_view tiff;
  bool little_endian;

  uint16_t u16(size_t at) const {
    const auto b0 = static_cast<uint8_t>(tiff[at]);
    const auto b1 = static_cast<uint8_t>(tiff[at + 1]);
    return static_cast<uint16_t>(little_endian ? (b1 << 8) | b0 : (b0 << 8) | b1);
  }
  uint32_t u32(size_t at) const {
    const uint32_t hi = u16(at), lo = u16(at + 2);
    return little_endian ? (lo << 16) | hi : (hi << 16) | lo;
  }
};

}  // namespace

std::optional<uint16_t> exif_orientation_from_app1(std::string_view app1) {
  if (app1.size() <= 13 || app1.substr(0, 6) != std::string_view("Exif\0\0", 6)) return std::nullopt;
  const std::string_view tiff = app1.substr(TIFF_START);
  bool little_endian;
  if (tiff.substr(0, 2) == "II") {
    little_endian = true;
  } else if (tiff.substr(0, 2) == "MM") {
    little_endian = false;
  } else {
    return std::nullopt;
  }
  const TiffReader reader{tiff, little_endian};
  const uint64_t directory = reader.u32(4);
  if (directory + 2 > tiff.size()) return std::nullopt;
  const uint16_t count = reader.u16(directory);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = directory + 2 + i * ENTRY_SIZE;
    if (entry + ENTRY_SIZE > tiff.size()) return std::nullopt;
    if (reader.u16(entry) == ORIENTATION_TAG) return reader.u16(entry + 8);
  }
  return std::nullopt;
}

}  // namespace quarnex_core::media
