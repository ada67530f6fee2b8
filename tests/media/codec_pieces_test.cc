// The pure pieces of media fitting: Base64, the EXIF reader, the size arithmetic and
// the resampling filter.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "media/base64.h"
#include "media/fit_size.h"
#include "media/image_fixtures.h"
#include "media/lanczos.h"
#include "media/media.h"

namespace {

using namespace quarnex_core::media;

// Tests Base64 round trips and strict decoding, reading the EXIF orientation from an APP1 payload
// while refusing malformed ones, the target and written sizes for each provider cap, and the
// Lanczos resampler. Fixture JPEGs come from with_exif_orientation, and app1 cuts the segment
// payload out of them. Resized rows are gathered by a RasterCollector.
TEST(Base64, RoundTripsEveryTailLength) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
  // Lengths 0 to 5 cover every remainder modulo 3, so encoding needs two, one or no padding
  // characters.
  for (size_t n : {0, 1, 2, 3, 4, 5, 300}) {
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(base64_decode(base64_encode(part)), part) << n;
  }
  EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
  EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
}

TEST(Base64, RejectsAnythingNotCanonical) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"missing padding", "Zm9vYg"},
      {"url alphabet", "Zm9v-_=="},
      {"inner white space", "Zm9v Yg=="},
      {"padding inside", "Zm=vYg=="},
      {"three pads", "Z==="},
      {"only padding", "===="},
      {"non-zero leftover bits", "Zm9vYh=="},
      {"non-zero leftover bits, one pad", "Zm9vYmF="},
      {"non-ASCII", "Zm9v\xC3\xA9g=="},
  };
  // Decoding accepts only the standard alphabet with exact padding and zero leftover bits, and
  // returns nothing for anything else.
  for (const Case& c : cases) EXPECT_FALSE(base64_decode(c.text).has_value()) << c.name;
}

std::string app1(std::string_view jpeg_with_exif) {
  // The payload of the segment with_exif_orientation puts right after SOI.
  const size_t length = (uint8_t(jpeg_with_exif[4]) << 8) | uint8_t(jpeg_with_exif[5]);
  return std::string(jpeg_with_exif.substr(6, length - 2));
}

TEST(ExifOrientation, ReadsBothByteOrders) {
  const std::string soi = "\xFF\xD8";
  EXPECT_EQ(exif_orientation_from_app1(app1(quarnex_test::with_exif_orientation(soi, 6, true))), 6);
  EXPECT_EQ(exif_orientation_from_app1(app1(quarnex_test::with_exif_orientation(soi, 8, false))), 8);
}

TEST(ExifOrientation, AbsentOnMalformedSegments) {
  // The TIFF header starts at payload offset 6, after the six-byte Exif prefix. Its directory
  // offset is at 6 + 4 and the entry count at 6 + 8, followed by 12-byte entries, so 6 + 8 + 2 +
  // 12 is the second entry's tag.
  const std::string good = app1(quarnex_test::with_exif_orientation("\xFF\xD8", 6, false));
  std::string bad_order = good;
  bad_order[6] = 'X';
  std::string no_tag = good;
  no_tag[6 + 8 + 2 + 12] = 0x7F;  // second entry's tag no longer 0x0112
  std::string far_directory = good;
  far_directory[6 + 4] = 0x7F;  // first directory offset points past the end
  std::string many_entries = good;
  many_entries[6 + 8] = char(0xFF);  // entry count runs beyond the segment
  many_entries[6 + 8 + 1] = char(0xFF);
  many_entries[6 + 8 + 2 + 12 + 1] = 0;  // and the orientation entry is gone
  struct Case {
    const char* name;
    std::string segment;
  } cases[] = {
      {"too short", good.substr(0, 13)},
      {"not Exif", "Exig" + good.substr(4)},
      {"unknown byte order", bad_order},
      {"no orientation entry", no_tag},
      {"directory beyond segment", far_directory},
      {"entries beyond segment", many_entries},
      {"cut inside the entry", good.substr(0, 6 + 8 + 2 + 12 + 6)},
  };
  for (const Case& c : cases) EXPECT_FALSE(exif_orientation_from_app1(c.segment).has_value()) << c.name;
}

TEST(FitSize, TargetsAndWrittenSizes) {
  struct Case {
    const char* name;
    uint32_t w, h;
    Cap cap;
    std::optional<Size> target;
    Size written;
  } cases[] = {
      {"anthropic pixel limit beats long edge", 4000, 3000, ANTHROPIC_CAP, Size{1238, 928}, {1237, 928}},
      {"openai long edge", 4000, 1000, OPENAI_CAP, Size{2048, 512}, {2048, 512}},
      {"openai short edge", 1000, 1500, OPENAI_CAP, Size{768, 1152}, {768, 1152}},
      {"tile snap only", 1030, 400, OPENAI_CAP, Size{1024, 400}, {1024, 398}},
      {"remainder above a tenth stays", 1100, 400, OPENAI_CAP, std::nullopt, {}},
      {"small image", 100, 100, OPENAI_CAP, std::nullopt, {}},
      {"google long edge", 6144, 100, GOOGLE_CAP, Size{3072, 50}, {3072, 50}},
      {"sliver keeps one pixel", 100000, 1, GOOGLE_CAP, Size{3072, 1}, {3072, 1}},
  };
  for (const Case& c : cases) {
    // For 4000x3000 the target is 1238x928, but the aspect fit is bound by height: 928 / 3000 *
    // 4000 = 1237.3, so 1237 is written. Likewise 1030x400 at width 1024 gives a height of 397.7,
    // written as 398. A 100000x1 sliver would round to 0 rows and keeps 1.
    EXPECT_EQ(target_size(c.w, c.h, c.cap), c.target) << c.name;
    if (c.target) {
      EXPECT_EQ(aspect_fit(c.w, c.h, *c.target), c.written) << c.name;
    }
  }
}

TEST(Lanczos, TapsAreNormalisedAndInsideTheSource) {
  for (auto [src, dst] : {std::pair{4000u, 1237u}, {1030u, 1024u}, {7u, 3u}, {3u, 7u}, {1u, 5u}}) {
    const LanczosResizer::Taps taps = LanczosResizer::make_taps(src, dst);
    for (uint32_t i = 0; i < dst; ++i) {
      // Each output pixel's taps lie inside the source and their weights sum to 1. This holds when
      // downscaling, when upscaling and for a one-pixel source.
      ASSERT_LE(taps.first[i] + taps.count[i], src);
      double sum = 0;
      for (uint32_t k = 0; k < taps.count[i]; ++k) sum += taps.weights[taps.offset[i] + k];
      EXPECT_NEAR(sum, 1.0, 1e-5) << src << "->" << dst << " at " << i;
    }
  }
}

TEST(Lanczos, KeepsFlatAreasAndDoesNotBleedTransparentColour) {
  // Left half fully transparent red, right half opaque blue.
  quarnex_test::RasterCollector out;
  // Downscales 40x20 to 10x5. Rows are pushed one at a time through write_row, and the result
  // lands in out.raster.
  LanczosResizer resizer(10, 5, out);
  RasterInfo info;
  info.width = 40;
  info.height = 20;
  info.channels = 4;
  ASSERT_TRUE(resizer.begin(info));
  std::vector<uint8_t> row(40 * 4);
  for (uint32_t x = 0; x < 40; ++x) {
    const bool left = x < 20;
    row[x * 4 + 0] = left ? 255 : 0;
    row[x * 4 + 1] = 0;
    row[x * 4 + 2] = left ? 0 : 255;
    row[x * 4 + 3] = left ? 0 : 255;
  }
  for (int y = 0; y < 20; ++y) ASSERT_TRUE(resizer.write_row(row.data()));
  const quarnex_test::Raster& r = out.raster;
  ASSERT_EQ(r.info.width, 10u);
  ASSERT_EQ(r.info.height, 5u);
  ASSERT_EQ(r.pixels.size(), 10u * 5 * 4);
  for (uint32_t y = 0; y < 5; ++y) {
    EXPECT_EQ(r.at(0, y, 3), 0);
    EXPECT_EQ(r.at(9, y, 3), 255);
    for (uint32_t x = 0; x < 10; ++x) {
      // Any pixel with some opacity must keep its red at most 1, so the red of the transparent
      // pixels did not mix into the blend.
      if (r.at(x, y, 3) > 0) {
        EXPECT_LE(r.at(x, y, 0), 1) << "red bled into (" << x << "," << y << ")";
      }
    }
  }
}

}  // namespace
