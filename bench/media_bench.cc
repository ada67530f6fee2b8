// Media fitting and description shortening. Fitting a 4000 × 3000 photograph for each
// provider's cap (decode, Lanczos resize, re-encode), against the cost of an image
// already under its cap, which only decodes Base64 and reads the header.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "media/base64.h"
#include "media/jpeg_codec.h"
#include "media/media.h"
#include "media/png_codec.h"
#include "provider/truncate.h"

namespace {

using namespace quarnex_core::media;

// A photograph stand-in: smooth colour fields with fine texture, so it neither
// compresses to nothing nor is pure noise.
template <typename Encoder>
std::string photo(Encoder&& encoder, uint32_t width, uint32_t height) {
  RasterInfo info;
  info.width = width;
  info.height = height;
  info.channels = 3;
  encoder.begin(info);
  std::vector<uint8_t> row(size_t{width} * 3);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int texture = static_cast<int>(seed >> 28) - 8;
      row[x * 3 + 0] = static_cast<uint8_t>(std::clamp(int(x * 255 / width) + texture, 0, 255));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(int(y * 255 / height) + texture, 0, 255));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(int((x ^ y) & 0xFF) / 2 + 64 + texture, 0, 255));
    }
    encoder.write_row(row.data());
  }
  return encoder.finish().value_or("");
}

const std::string& photo_jpeg() {
  static const std::string b64 = base64_encode(photo(JpegEncoder(92), 4000, 3000));
  return b64;
}
const std::string& photo_png() {
  static const std::string b64 = base64_encode(photo(PngEncoder(), 4000, 3000));
  return b64;
}
const std::string& small_jpeg() {
  static const std::string b64 = base64_encode(photo(JpegEncoder(92), 1000, 750));
  return b64;
}

const Cap* cap_for(int64_t index) {
  static constexpr Cap caps[] = {OPENAI_CAP, ANTHROPIC_CAP, GOOGLE_CAP};
  return &caps[index];
}
const char* provider_name(int64_t index) {
  static const char* names[] = {"openai", "anthropic", "google"};
  return names[index];
}

void BM_FitPhotoJpeg(benchmark::State& state) {
  const std::string& input = photo_jpeg();
  const Cap& cap = *cap_for(state.range(0));
  state.SetLabel(provider_name(state.range(0)));
  size_t out = 0;
  for (auto _ : state) {
    auto fitted = fit_to_cap(input, cap);
    out = fitted ? fitted->size() : 0;
    benchmark::DoNotOptimize(fitted);
  }
  state.counters["in_b64_bytes"] = static_cast<double>(input.size());
  state.counters["out_b64_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_FitPhotoJpeg)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FitPhotoPng(benchmark::State& state) {
  const std::string& input = photo_png();
  const Cap& cap = *cap_for(state.range(0));
  state.SetLabel(provider_name(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fit_to_cap(input, cap));
  state.counters["in_b64_bytes"] = static_cast<double>(input.size());
}
BENCHMARK(BM_FitPhotoPng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// An image under every cap: Base64 decode and a header read, nothing else.
void BM_FitUnderCap(benchmark::State& state) {
  const std::string& input = small_jpeg();
  const Cap& cap = *cap_for(state.range(0));
  state.SetLabel(provider_name(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fit_to_cap(input, cap));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_FitUnderCap)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Hostile images: a strip of 1,000,000 × 1 pixels (over the side limit, refused from its
// header) and one request holding 400 images of 1030 × 400 that each need fitting
// (the per-request budget stops decoding after 2^26 pixels, about 162 of them).
const std::string& strip_png() {
  static const std::string b64 = base64_encode(photo(PngEncoder(), 1'000'000, 1));
  return b64;
}

void BM_FitHugeStrip(benchmark::State& state) {
  const std::string& input = strip_png();
  for (auto _ : state) benchmark::DoNotOptimize(fit_to_cap(input, OPENAI_CAP));
  state.counters["in_b64_bytes"] = static_cast<double>(input.size());
}
BENCHMARK(BM_FitHugeStrip)->Unit(benchmark::kMillisecond);

void BM_FitManyImagesOneRequest(benchmark::State& state) {
  static const std::string image = [] {
    PngEncoder encoder;  // a smooth gradient: its fitted form is smaller, so it is kept
    RasterInfo info{1030, 400, 3, {}};
    encoder.begin(info);
    std::vector<uint8_t> row(1030 * 3);
    for (uint32_t y = 0; y < 400; ++y) {
      for (uint32_t x = 0; x < 1030; ++x) {
        row[x * 3] = static_cast<uint8_t>(x / 5);
        row[x * 3 + 1] = static_cast<uint8_t>(y / 2);
        row[x * 3 + 2] = 128;
      }
      encoder.write_row(row.data());
    }
    return base64_encode(encoder.finish().value_or(""));
  }();
  const int64_t images = state.range(0);
  int64_t fitted = 0;
  for (auto _ : state) {
    FitBudget budget;
    fitted = 0;
    for (int64_t i = 0; i < images; ++i) fitted += fit_to_cap(image, OPENAI_CAP, budget).has_value() ? 1 : 0;
  }
  state.counters["images"] = static_cast<double>(images);
  state.counters["fitted"] = static_cast<double>(fitted);
}
BENCHMARK(BM_FitManyImagesOneRequest)->Arg(100)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_TruncateDescription(benchmark::State& state) {
  std::string description =
      "Reads a file from the local filesystem. Use this tool when you need the exact contents of a "
      "file rather than a summary; prefer it over shell commands such as cat.\n\n"
      "Usage notes:\n- `file_path`: absolute path of the file to read\n- `offset`: first line to read\n"
      "- `limit`: number of lines to read\n\n```\nread(file_path=\"/tmp/a.txt\", limit=20)\n```\n";
  while (description.size() < static_cast<size_t>(state.range(0))) description += description;
  for (auto _ : state) {
    std::string text = description;
    quarnex_core::provider::truncate_chars(text, 200);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(description.size()));
}
BENCHMARK(BM_TruncateDescription)->Range(512, 64 << 10);

}  // namespace

BENCHMARK_MAIN();
