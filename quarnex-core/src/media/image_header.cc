// Header reading. A PNG states its size in the IHDR chunk that must come first; the
// chunks before the first IDAT are walked to find an animation control chunk. A JPEG
// is walked marker by marker from SOI up to the start of scan: every APP1 segment is
// checked for an EXIF orientation and the first start-of-frame segment gives the size.
// Every length is checked against the bytes present, so a cut or lying header yields
// nullopt and nothing beyond the input is ever read.
#include "media/image_header.h"

#include <cstring>

#include "media/media.h"

namespace quarnex_core::media {
namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t{static_cast<uint8_t>(b[at])} << 24) | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(b[at + 2])} << 8) | static_cast<uint8_t>(b[at + 3]);
}
uint16_t be16(std::string_view b, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}

std::optional<ImageHeader> read_png_header(std::string_view b) {
  // Signature, then IHDR: length 13, type, width, height, ...
  if (b.size() < 8 + 8 + 13 + 4) return std::nullopt;
  if (be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return std::nullopt;
  const uint32_t width = be32(b, 16);
  const uint32_t height = be32(b, 20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  const uint8_t depth = static_cast<uint8_t>(b[24]);
  uint8_t channels = 0;
  switch (static_cast<uint8_t>(b[25])) {  // colour type
    case 0:
      channels = 1;
      break;  // gray
    case 2:
      channels = 3;
      break;  // RGB
    case 3:
      channels = 4;
      break;  // palette, expanded to RGB(A)
    case 4:
      channels = 2;
      break;  // gray + alpha
    case 6:
      channels = 4;
      break;  // RGBA
    default:
      return std::nullopt;
  }
  size_t at = 8;
  while (at + 8 <= b.size()) {
    const uint64_t length = be32(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (type == "IDAT") break;
    if (type == "acTL") return std::nullopt;
    at += 12 + length;  // length, type, data, CRC
  }
  return ImageHeader{ImageFormat::Png, width, height, channels, static_cast<uint8_t>(depth > 8 ? 2 : 1)};
}

bool is_start_of_frame(uint8_t marker) {
  // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageHeader> read_jpeg_header(std::string_view b) {
  size_t at = 2;  // after SOI
  std::optional<ImageHeader> frame;
  while (true) {
    // Markers may be preceded by any number of 0xFF fill bytes.
    if (at >= b.size() || static_cast<uint8_t>(b[at]) != 0xFF) return std::nullopt;
    while (at < b.size() && static_cast<uint8_t>(b[at]) == 0xFF) ++at;
    if (at >= b.size()) return std::nullopt;
    const uint8_t marker = static_cast<uint8_t>(b[at++]);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no payload
    if (marker == 0xD8 || marker == 0xD9) return std::nullopt;           // SOI / EOI here
    if (at + 2 > b.size()) return std::nullopt;
    const size_t length = be16(b, at);
    if (length < 2 || at + length > b.size()) return std::nullopt;
    const std::string_view payload = b.substr(at + 2, length - 2);
    if (marker == 0xDA) break;  // start of scan: the header is over
    if (marker == 0xE1) {
      const std::optional<uint16_t> orientation = exif_orientation_from_app1(payload);
      if (orientation && *orientation != 1) return std::nullopt;
    } else if (is_start_of_frame(marker) && !frame) {
      // precision, height, width, components
      if (payload.size() < 6) return std::nullopt;
      const uint16_t height = be16(payload, 1);
      const uint16_t width = be16(payload, 3);
      if (width == 0 || height == 0) return std::nullopt;  // height from DNL: not supported
      const uint8_t precision = static_cast<uint8_t>(payload[0]);
      const uint8_t components = static_cast<uint8_t>(payload[5]);
      if (components == 0) return std::nullopt;
      frame = ImageHeader{ImageFormat::Jpeg, width, height, components, static_cast<uint8_t>(precision > 8 ? 2 : 1)};
    }
    at += length;
  }
  return frame;
}

}  // namespace

std::optional<ImageFormat> sniff_format(std::string_view bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0) return ImageFormat::Png;
  if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8 &&
      static_cast<uint8_t>(bytes[2]) == 0xFF) {
    return ImageFormat::Jpeg;
  }
  return std::nullopt;
}

std::optional<ImageHeader> read_image_header(std::string_view bytes) {
  const std::optional<ImageFormat> format = sniff_format(bytes);
  if (!format) return std::nullopt;
  return *format == ImageFormat::Png ? read_png_header(bytes) : read_jpeg_header(bytes);
}

}  // namespace quarnex_core::media
