// Fitting whole images under the provider caps, on images generated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "media/base64.h"
#include "media/fit_size.h"
#include "media/image_fixtures.h"
#include "media/image_header.h"
#include "media/media.h"

namespace {

using namespace quarnex_core::media;
using quarnex_test::decode_image;
using quarnex_test::gradient;
using quarnex_test::make_jpeg;
using quarnex_test::make_png;

quarnex_test::PixelFn gradient_of(uint32_t w, uint32_t h) {
  return [w, h](uint32_t x, uint32_t y, uint8_t c) { return gradient(x, y, c, w, h); };
}

// Pixel noise: hard to compress, so a lossy JPEG of it re-encodes larger.
uint8_t noise(uint32_t x, uint32_t y, uint8_t c) {
  uint32_t v = x * 2654435761u ^ (y + 7) * 40503u ^ c * 97u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<uint8_t>(v >> 24);
}

// The gradient with a little texture, as in a photograph.
quarnex_test::PixelFn textured_gradient_of(uint32_t w, uint32_t h) {
  return [w, h](uint32_t x, uint32_t y, uint8_t c) {
    if (c == 3) return uint8_t{255};
    const int v = gradient(x, y, c, w, h) + noise(x, y, c) % 9 - 4;
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
  };
}

// Checks a fitted gradient: the size, and colours where the source had them.
void expect_scaled_gradient(const quarnex_test::Raster& r, uint32_t w, uint32_t h, int tolerance) {
  ASSERT_EQ(r.info.width, w);
  ASSERT_EQ(r.info.height, h);
  for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.25, 0.75}, {0.9, 0.1}}) {
    const auto x = static_cast<uint32_t>(fx * w), y = static_cast<uint32_t>(fy * h);
    EXPECT_NEAR(r.at(x, y, 0), (x + 0.5) / w * 255, tolerance) << x << "," << y;
    EXPECT_NEAR(r.at(x, y, 1), (y + 0.5) / h * 255, tolerance) << x << "," << y;
    EXPECT_NEAR(r.at(x, y, 2), 128, tolerance);
  }
}

TEST(FitToCap, LargePngForAnthropicIsWrittenAt1237x928) {
  const std::string png = make_png(4000, 3000, 3, gradient_of(4000, 3000));
  const auto fitted = fit_to_cap(base64_encode(png), ANTHROPIC_CAP);
  ASSERT_TRUE(fitted.has_value());
  const std::string bytes = base64_decode(*fitted).value();
  ASSERT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_LT(bytes.size(), png.size());
  expect_scaled_gradient(decode_image(bytes), 1237, 928, 2);
}

TEST(FitToCap, WideJpegForOpenAiIsWrittenAt2048x512) {
  const std::string jpeg = make_jpeg(4000, 1000, 3, gradient_of(4000, 1000));
  const auto fitted = fit_to_cap("\n " + base64_encode(jpeg) + " \n", OPENAI_CAP);
  ASSERT_TRUE(fitted.has_value());
  const std::string bytes = base64_decode(*fitted).value();
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xD8");
  expect_scaled_gradient(decode_image(bytes), 2048, 512, 4);
}

TEST(FitToCap, TileSnapShrinks1030x400To1024x398) {
  const std::string png = make_png(1030, 400, 4, textured_gradient_of(1030, 400));
  const auto fitted = fit_to_cap(base64_encode(png), OPENAI_CAP);
  ASSERT_TRUE(fitted.has_value());
  const quarnex_test::Raster r = decode_image(base64_decode(*fitted).value());
  EXPECT_EQ(r.info.channels, 4);
  expect_scaled_gradient(r, 1024, 398, 5);
  EXPECT_EQ(r.at(500, 200, 3), 255);
}

TEST(FitToCap, GrayscaleJpegStaysGrayscale) {
  const std::string jpeg = make_jpeg(6144, 300, 1, gradient_of(6144, 300));
  const auto fitted = fit_to_cap(base64_encode(jpeg), GOOGLE_CAP);
  ASSERT_TRUE(fitted.has_value());
  const quarnex_test::Raster r = decode_image(base64_decode(*fitted).value());
  EXPECT_EQ(r.info.channels, 1);
  EXPECT_EQ(r.info.width, 3072u);
  EXPECT_EQ(r.info.height, 150u);
}

TEST(FitToCap, LeavesImagesAlone) {
  const std::string big_jpeg = make_jpeg(4000, 1000, 3, gradient_of(4000, 1000));
  const std::string big_png = make_png(1600, 1200, 3, gradient_of(1600, 1200));
  std::string corrupt_png = big_png;
  corrupt_png[corrupt_png.size() / 2] ^= 0x55;  // checksum of an image data chunk breaks
  const std::string noisy_jpeg = make_jpeg(1030, 400, 3, noise, 20);
  const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
  struct Case {
    const char* name;
    std::string text;
    Cap cap;
  } cases[] = {
      {"small png", base64_encode(make_png(100, 100, 3, gradient_of(100, 100))), OPENAI_CAP},
      {"1100 x 400 does not snap", base64_encode(make_png(1100, 400, 3, gradient_of(1100, 400))), OPENAI_CAP},
      {"exif orientation 6", base64_encode(quarnex_test::with_exif_orientation(big_jpeg, 6, false)), OPENAI_CAP},
      {"exif orientation 6, little endian", base64_encode(quarnex_test::with_exif_orientation(big_jpeg, 6, true)),
       GOOGLE_CAP},
      {"gif", base64_encode(gif), OPENAI_CAP},
      {"not base64", "data that is not base64!", OPENAI_CAP},
      {"base64 without padding", base64_encode(big_png).substr(0, base64_encode(big_png).size() - 1), ANTHROPIC_CAP},
      {"truncated jpeg", base64_encode(big_jpeg.substr(0, big_jpeg.size() / 2)), OPENAI_CAP},
      {"truncated png", base64_encode(big_png.substr(0, big_png.size() / 2)), ANTHROPIC_CAP},
      {"png cut inside its header", base64_encode(big_png.substr(0, 20)), ANTHROPIC_CAP},
      {"corrupt png data", base64_encode(corrupt_png), ANTHROPIC_CAP},
      {"re-encoding is not smaller", base64_encode(noisy_jpeg), OPENAI_CAP},
  };
  for (const Case& c : cases) EXPECT_FALSE(fit_to_cap(c.text, c.cap).has_value()) << c.name;
}

TEST(FitToCap, OrientationOneIsNoObstacle) {
  const std::string jpeg = make_jpeg(4000, 1000, 3, gradient_of(4000, 1000));
  EXPECT_TRUE(fit_to_cap(base64_encode(quarnex_test::with_exif_orientation(jpeg, 1, true)), OPENAI_CAP));
}

// A header that states an enormous image over a few bytes of data must be refused
// from the header alone: decoding it would need gigabytes.
TEST(FitToCap, DecompressionBombsAreRefusedFromTheHeader) {
  std::string png = make_png(16, 16, 3, gradient_of(16, 16));
  // IHDR width and height at bytes 16..23; the checksum no longer matches, which
  // only a decoder would notice.
  for (int i : {16, 20}) {
    png[i] = 0x00;
    png[i + 1] = 0x01;
    png[i + 2] = char(0x86);
    png[i + 3] = char(0xA0);  // 100000
  }
  EXPECT_FALSE(fit_to_cap(base64_encode(png), ANTHROPIC_CAP).has_value());

  std::string jpeg = make_jpeg(16, 16, 3, gradient_of(16, 16));
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (size_t i : {sof + 5, sof + 7}) {
    jpeg[i] = char(0xFF);
    jpeg[i + 1] = char(0xF0);  // 65520 × 65520
  }
  EXPECT_FALSE(fit_to_cap(base64_encode(jpeg), OPENAI_CAP).has_value());
}

// A PNG signature and IHDR chunk stating the size, bit depth and colour type.
std::string png_header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [&b](uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<char>(v >> shift));
  };
  be32(13);
  b += "IHDR";
  be32(width);
  be32(height);
  b.push_back(static_cast<char>(depth));
  b.push_back(static_cast<char>(colour_type));
  b += std::string(3, '\0');  // compression, filter, interlace
  be32(0);                    // checksum (not read from the header)
  b += std::string(12, '\0');
  return b;
}

// What one decode may cost is bounded by the side, the pixel count and the bytes of
// the raster as stored; the pixel count alone let a 2^26 × 1 image or a 16-bit RGBA
// image of 36 megapixels through.
TEST(DecodeLimits, SidePixelsAndRasterBytes) {
  struct Case {
    const char* name;
    uint32_t width, height;
    uint8_t depth, colour_type;
    bool want;
  };
  const Case cases[] = {
      {"2^26 x 1 (under the pixel count)", 1u << 26, 1, 8, 2, false},
      {"16-bit RGBA 6000 x 6000 (288 MB raster)", 6000, 6000, 16, 6, false},
      {"8-bit RGBA 6000 x 6000", 6000, 6000, 8, 6, true},
      {"8-bit RGBA 8192 x 8192 (exactly 256 MiB)", 8192, 8192, 8, 6, true},
      {"16-bit gray 8192 x 8192", 8192, 8192, 16, 0, true},
      {"palette 8192 x 8192 counts as RGBA", 8192, 8192, 8, 3, true},
      {"side of 32768", 32768, 2048, 8, 2, true},
      {"side of 32769", 32769, 16, 8, 2, false},
      {"over the pixel count", 8193, 8192, 8, 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<ImageHeader> header = read_image_header(png_header(c.width, c.height, c.depth, c.colour_type));
    ASSERT_TRUE(header.has_value()) << c.name;
    EXPECT_EQ(decode_within_limits(*header), c.want) << c.name;
  }
  const std::optional<ImageHeader> wide = read_image_header(png_header(10, 10, 16, 6));
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->channels, 4);
  EXPECT_EQ(wide->bytes_per_sample, 2);
  EXPECT_FALSE(read_image_header(png_header(10, 10, 8, 5)).has_value());  // no such colour type
}

TEST(FitToCap, ASideFarBeyondEveryCapIsLeftAlone) {
  const std::string png = make_png(40000, 1, 3, gradient_of(40000, 1));
  EXPECT_FALSE(fit_to_cap(base64_encode(png), OPENAI_CAP).has_value());
  // Within the side limit the same kind of strip is fitted.
  const std::string strip = make_png(20000, 1, 3, gradient_of(20000, 1));
  EXPECT_TRUE(fit_to_cap(base64_encode(strip), OPENAI_CAP).has_value());
}

// The images of one request share one budget of decoded pixels: once it is spent,
// further images stay as they are.
TEST(FitToCap, OneBudgetBoundsTheWorkOfARequest) {
  const std::string image = base64_encode(make_png(1030, 400, 4, textured_gradient_of(1030, 400)));
  FitBudget budget(1'000'000);  // two images of 412,000 pixels, not three
  EXPECT_TRUE(fit_to_cap(image, OPENAI_CAP, budget).has_value());
  EXPECT_TRUE(fit_to_cap(image, OPENAI_CAP, budget).has_value());
  EXPECT_FALSE(fit_to_cap(image, OPENAI_CAP, budget).has_value());
  EXPECT_EQ(budget.remaining(), 1'000'000u - 2 * 412'000u);
  // Images under the cap are never decoded and cost nothing.
  const std::string small = base64_encode(make_png(100, 100, 3, gradient_of(100, 100)));
  EXPECT_FALSE(fit_to_cap(small, OPENAI_CAP, budget).has_value());
  EXPECT_EQ(budget.remaining(), 1'000'000u - 2 * 412'000u);
  EXPECT_FALSE(fit_data_uri("data:image/png;base64," + image, budget).has_value());
  FitBudget fresh;
  EXPECT_TRUE(fit_data_uri("data:image/png;base64," + image, fresh).has_value());
  EXPECT_EQ(fresh.remaining(), FitBudget::PER_CALL_PIXELS - 412'000u);
}

TEST(FitDataUri, KeepsTheHeaderAndFitsUnderOpenAi) {
  const std::string jpeg = make_jpeg(4000, 1000, 3, gradient_of(4000, 1000));
  const std::string uri = "data:image/jpeg;base64," + base64_encode(jpeg);
  const auto fitted = fit_data_uri(uri);
  ASSERT_TRUE(fitted.has_value());
  ASSERT_EQ(fitted->rfind("data:image/jpeg;base64,", 0), 0u);
  const auto bytes = base64_decode(fitted->substr(23));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(decode_image(*bytes).info.width, 2048u);

  EXPECT_FALSE(fit_data_uri("data:image/jpeg," + base64_encode(jpeg)).has_value());
  EXPECT_FALSE(fit_data_uri("data:image/jpeg;base64" + base64_encode(jpeg)).has_value());
  EXPECT_FALSE(fit_data_uri("data:image/gif;base64,R0lGODlhAQABAAAAACw=").has_value());
  EXPECT_FALSE(fit_data_uri("data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==").has_value());
}

}  // namespace
