// Separable Lanczos resampling (support 3) of a streamed raster. Each source row is
// resampled horizontally as it arrives into a small ring of rows; a destination row
// is produced as soon as the source rows under its vertical filter window are in.
// Memory is the ring (window height × destination width), never the whole image.
// Colour channels are premultiplied by alpha while filtering so that transparent
// pixels do not bleed their colour into visible ones. One instance per raster; not
// shared between threads.
#pragma once

#include <cstdint>
#include <vector>

#include "media/raster.h"

namespace quarnex_core::media {

class LanczosResizer final : public RowSink {
 public:
  // Resizes whatever raster it is given to dst_width × dst_height (both at least 1)
  // and streams the result into `next`, which must outlive this object.
  LanczosResizer(uint32_t dst_width, uint32_t dst_height, RowSink& next);

  bool begin(const RasterInfo& info) override;
  bool write_row(const uint8_t* row) override;

  // Filter taps of one axis: destination pixel i reads `count[i]` source pixels from
  // `first[i]` on, with weights starting at `weights[offset[i]]` (summing to 1).
  struct Taps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<uint32_t> offset;
    std::vector<float> weights;
    uint32_t max_count = 0;
  };
  static Taps make_taps(uint32_t src_size, uint32_t dst_size);

 private:
  bool emit_ready_rows();

  uint32_t dst_width_, dst_height_;
  RowSink& next_;
  uint32_t src_width_ = 0;
  uint8_t channels_ = 0;
  Taps horizontal_, vertical_;
  std::vector<float> source_row_;   // current source row as premultiplied floats
  std::vector<float> ring_;         // vertical_.max_count horizontally resampled rows
  std::vector<float> accumulator_;  // one destination row before rounding
  std::vector<uint8_t> out_row_;
  uint32_t rows_in_ = 0;   // source rows received
  uint32_t rows_out_ = 0;  // destination rows emitted
};

}  // namespace quarnex_core::media
