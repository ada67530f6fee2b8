/*
 * Generates test images by streaming pixels from a PixelFn row by row into the library's PNG and
 * JPEG encoders through the RowSink interface, splices a small EXIF orientation segment into a
 * JPEG, and decodes files back into one in-memory Raster. feed calls begin once and then write_row
 * once per row, the same order RasterCollector receives when a decoder streams into it, so the
 * encoders and the collector sit on either side of the same interface.
 */
#include "media/image_fixtures.h"

#include <gtest/gtest.h>

#include "media/jpeg_codec.h"
#include "media/png_codec.h"

namespace quarnex_test {

using quarnex_core::media::JpegEncoder;
using quarnex_core::media::PngEncoder;
using quarnex_core::media::RasterInfo;
using quarnex_core::media::RowSink;

// Channel 0 rises from 0 to 255 across the width, channel 1 across the height, channel 2 stays at
// 128 and any further channel (alpha) is 255. The 64-bit product keeps x * 255 from overflowing,
// and a side of 1 divides by 1 instead of 0; for width 4000, x = 3999 gives 3999 * 255 / 3999 =
// 255.
uint8_t gradient(uint32_t x, uint32_t y, uint8_t c, uint32_t width, uint32_t height) {
  switch (c) {
    case 0:
      return static_cast<uint8_t>(uint64_t{x} * 255 / (width - 1 ? width - 1 : 1));
    case 1:
      return static_cast<uint8_t>(uint64_t{y} * 255 / (height - 1 ? height - 1 : 1));
    case 2:
      return 128;
    default:
      return 255;
  }
}

namespace {

// One row buffer is reused for every row, with samples interleaved at x * channels + c. A refused
// begin or write_row ends the feeding with a fatal test failure.
void feed(RowSink& sink, uint32_t width, uint32_t height, uint8_t channels, const PixelFn& pixel) {
  RasterInfo info;
  info.width = width;
  info.height = height;
  info.channels = channels;
  ASSERT_TRUE(sink.begin(info));
  std::vector<uint8_t> row(size_t{width} * channels);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint8_t c = 0; c < channels; ++c) row[size_t{x} * channels + c] = pixel(x, y, c);
    }
    ASSERT_TRUE(sink.write_row(row.data()));
  }
}

}  // namespace

// On an encoder failure the test records a non-fatal failure and gets an empty string back.
std::string make_png(uint32_t width, uint32_t height, uint8_t channels, const PixelFn& pixel) {
  PngEncoder encoder;
  feed(encoder, width, height, channels, pixel);
  auto out = encoder.finish();
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

// quality goes straight to the JPEG encoder; callers that leave it out get 90 from the header's
// default.
std::string make_jpeg(uint32_t width, uint32_t height, uint8_t channels, const PixelFn& pixel, int quality) {
  JpegEncoder encoder(quality);
  feed(encoder, width, height, channels, pixel);
  auto out = encoder.finish();
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

// Builds a TIFF block with a byte-order mark, the value 42 and offset 8 to the first directory.
// That directory has two 12-byte entries: Make (ASCII, count 4, stored inline) and Orientation
// (SHORT, count 1, value in the first two bytes of the four-byte slot). A zero next-directory
// offset follows.
std::string with_exif_orientation(std::string_view jpeg, uint16_t orientation, bool little_endian) {
  // Writes the low or the high byte first, depending on the chosen byte order.
  auto u16 = [&](uint16_t v) {
    return little_endian ? std::string{char(v & 0xFF), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xFF)};
  };
  // A 32-bit value is written as two 16-bit halves, so the byte order follows from u16.
  auto u32 = [&](uint32_t v) {
    return little_endian ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF);
  };
  std::string payload("Exif\0\0", 6);
  payload += little_endian ? "II" : "MM";
  payload += u16(42) + u32(8);
  payload += u16(2);                                                   // two entries
  payload += u16(0x010F) + u16(2) + u32(4) + std::string("Cam\0", 4);  // Make
  payload += u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0);
  payload += u32(0);  // no next directory
  // The length field counts its own two bytes but not the marker. The payload is 6 + 2 + 2 + 4 + 2
  // + 12 + 12 + 4 = 44 bytes, so length is 46.
  const size_t length = payload.size() + 2;
  std::string segment = {char(0xFF), char(0xE1), char(length >> 8), char(length & 0xFF)};
  // The segment goes right after the two SOI bytes, ahead of every other segment.
  return std::string(jpeg.substr(0, 2)) + segment + payload + std::string(jpeg.substr(2));
}

// Clears pixels left from an earlier image and reserves the whole raster up front.
bool RasterCollector::begin(const RasterInfo& info) {
  raster.info = info;
  raster.pixels.clear();
  raster.pixels.reserve(size_t{info.width} * info.height * info.channels);
  return true;
}

// Appends exactly width * channels bytes, the row shape given to begin.
bool RasterCollector::write_row(const uint8_t* row) {
  raster.pixels.insert(raster.pixels.end(), row, row + size_t{raster.info.width} * raster.info.channels);
  return true;
}

// A file counts as JPEG only when it starts with the SOI bytes FF D8; anything else goes to the
// PNG decoder with 1 << 30 as its third argument. A failed decode gives a default Raster with no
// pixels.
Raster decode_image(std::string_view bytes) {
  RasterCollector collector;
  const bool ok = bytes.substr(0, 2) == "\xFF\xD8" ? quarnex_core::media::decode_jpeg(bytes, collector)
                                                   : quarnex_core::media::decode_png(bytes, collector, 1u << 30);
  if (!ok) return Raster{};
  return collector.raster;
}

}  // namespace quarnex_test
