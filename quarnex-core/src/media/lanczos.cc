// Lanczos-3 resampling. The kernel is L(x) = sinc(x)·sinc(x/3) for |x| < 3. When
// shrinking by a factor f > 1 the kernel is stretched by f (so it also low-passes)
// and covers 6f source pixels. Destination pixel i is centred on source coordinate
// (i + 0.5)·f; taps that fall outside the image are left out and the rest are
// renormalised to sum to 1, which keeps flat areas flat up to the borders.
//
// Written here rather than taken from a library: it needs only the two passes below,
// and streaming them lets a 4000 × 3000 photo be resized in a few rows of memory.
#include "media/lanczos.h"

#include <algorithm>
#include <cmath>

namespace quarnex_core::media {
namespace {

constexpr double SUPPORT = 3.0;
constexpr double PI = 3.14159265358979323846;

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= SUPPORT) return 0.0;
  const double px = PI * x;
  return SUPPORT * std::sin(px) * std::sin(px / SUPPORT) / (px * px);
}

uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

// One destination row of `width` pixels from the taps over the source `row`.
template <int CH>
void filter_row(const LanczosResizer::Taps& taps, const float* row, uint32_t width, float* out) {
  for (uint32_t x = 0; x < width; ++x) {
    const float* w = &taps.weights[taps.offset[x]];
    const float* src = row + size_t{taps.first[x]} * CH;
    float acc[CH] = {};
    for (uint32_t k = 0; k < taps.count[x]; ++k, src += CH) {
      for (int c = 0; c < CH; ++c) acc[c] += w[k] * src[c];
    }
    for (int c = 0; c < CH; ++c) out[size_t{x} * CH + c] = acc[c];
  }
}

void filter_row(uint8_t channels, const LanczosResizer::Taps& taps, const float* row, uint32_t width, float* out) {
  switch (channels) {
    case 1:
      return filter_row<1>(taps, row, width, out);
    case 2:
      return filter_row<2>(taps, row, width, out);
    case 3:
      return filter_row<3>(taps, row, width, out);
    default:
      return filter_row<4>(taps, row, width, out);
  }
}

}  // namespace

LanczosResizer::Taps LanczosResizer::make_taps(uint32_t src_size, uint32_t dst_size) {
  Taps taps;
  taps.first.resize(dst_size);
  taps.count.resize(dst_size);
  taps.offset.resize(dst_size);
  const double scale = static_cast<double>(src_size) / dst_size;
  const double stretch = std::max(1.0, scale);
  const double reach = SUPPORT * stretch;
  std::vector<double> raw;
  for (uint32_t i = 0; i < dst_size; ++i) {
    const double center = (i + 0.5) * scale;
    const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(center - reach)));
    const int64_t hi = std::min<int64_t>(src_size, static_cast<int64_t>(std::ceil(center + reach)));
    raw.clear();
    double sum = 0.0;
    for (int64_t j = lo; j < hi; ++j) {
      const double w = lanczos3((j + 0.5 - center) / stretch);
      raw.push_back(w);
      sum += w;
    }
    // Drop zero taps at both ends so the inner loops do no useless work.
    size_t begin = 0, end = raw.size();
    while (begin < end && raw[begin] == 0.0) ++begin;
    while (end > begin && raw[end - 1] == 0.0) --end;
    if (begin == end || sum == 0.0) {  // cannot happen for a real window; stay total
      const int64_t nearest = std::min<int64_t>(src_size - 1, static_cast<int64_t>(center));
      taps.first[i] = static_cast<uint32_t>(nearest);
      taps.count[i] = 1;
      taps.offset[i] = static_cast<uint32_t>(taps.weights.size());
      taps.weights.push_back(1.0f);
    } else {
      taps.first[i] = static_cast<uint32_t>(lo + static_cast<int64_t>(begin));
      taps.count[i] = static_cast<uint32_t>(end - begin);
      taps.offset[i] = static_cast<uint32_t>(taps.weights.size());
      for (size_t k = begin; k < end; ++k) taps.weights.push_back(static_cast<float>(raw[k] / sum));
    }
    taps.max_count = std::max(taps.max_count, taps.count[i]);
  }
  return taps;
}

LanczosResizer::LanczosResizer(uint32_t dst_width, uint32_t dst_height, RowSink& next)
    : dst_width_(std::max<uint32_t>(1, dst_width)), dst_height_(std::max<uint32_t>(1, dst_height)), next_(next) {}

bool LanczosResizer::begin(const RasterInfo& info) {
  if (info.width == 0 || info.height == 0 || info.channels < 1 || info.channels > 4) return false;
  src_width_ = info.width;
  channels_ = info.channels;
  horizontal_ = make_taps(info.width, dst_width_);
  vertical_ = make_taps(info.height, dst_height_);
  const size_t dst_row = size_t{dst_width_} * channels_;
  source_row_.assign(size_t{src_width_} * channels_, 0.0f);
  ring_.assign(size_t{vertical_.max_count} * dst_row, 0.0f);
  accumulator_.assign(dst_row, 0.0f);
  out_row_.assign(dst_row, 0);
  RasterInfo out = info;
  out.width = dst_width_;
  out.height = dst_height_;
  return next_.begin(out);
}

bool LanczosResizer::write_row(const uint8_t* row) {
  const size_t samples = size_t{src_width_} * channels_;
  if (has_alpha(channels_)) {
    const uint8_t ch = channels_;
    for (size_t p = 0; p < samples; p += ch) {
      const float alpha = row[p + ch - 1];
      const float factor = alpha / 255.0f;
      for (uint8_t c = 0; c + 1 < ch; ++c) source_row_[p + c] = row[p + c] * factor;
      source_row_[p + ch - 1] = alpha;
    }
  } else {
    for (size_t i = 0; i < samples; ++i) source_row_[i] = row[i];
  }
  const size_t dst_row = size_t{dst_width_} * channels_;
  float* slot = &ring_[(rows_in_ % vertical_.max_count) * dst_row];
  filter_row(channels_, horizontal_, source_row_.data(), dst_width_, slot);
  ++rows_in_;
  return emit_ready_rows();
}

bool LanczosResizer::emit_ready_rows() {
  const size_t dst_row = size_t{dst_width_} * channels_;
  while (rows_out_ < dst_height_ && vertical_.first[rows_out_] + vertical_.count[rows_out_] <= rows_in_) {
    std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
    const float* w = &vertical_.weights[vertical_.offset[rows_out_]];
    for (uint32_t k = 0; k < vertical_.count[rows_out_]; ++k) {
      const uint32_t source = vertical_.first[rows_out_] + k;
      const float* src = &ring_[(source % vertical_.max_count) * dst_row];
      const float weight = w[k];
      for (size_t i = 0; i < dst_row; ++i) accumulator_[i] += weight * src[i];
    }
    if (has_alpha(channels_)) {
      const uint8_t ch = channels_;
      for (size_t p = 0; p < dst_row; p += ch) {
        const uint8_t alpha = to_byte(accumulator_[p + ch - 1]);
        const float unmultiply = alpha == 0 ? 0.0f : 255.0f / alpha;
        for (uint8_t c = 0; c + 1 < ch; ++c) out_row_[p + c] = to_byte(accumulator_[p + c] * unmultiply);
        out_row_[p + ch - 1] = alpha;
      }
    } else {
      for (size_t i = 0; i < dst_row; ++i) out_row_[i] = to_byte(accumulator_[i]);
    }
    if (!next_.write_row(out_row_.data())) return false;
    ++rows_out_;
  }
  return true;
}

}  // namespace quarnex_core::media
