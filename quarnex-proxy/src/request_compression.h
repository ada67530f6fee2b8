// The request path's use of the engine: decode a gzip body, compress it in the shape
// the route names, and decide what goes upstream. Never fails: whenever the body cannot
// or should not be compressed, the client's original bytes go upstream unchanged and
// the outcome says why. With a pin memory, texts already sent in an earlier request go
// out exactly as they went then (see output_pins.h). Thread-safe; the proxy runs it on its compression workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture_store.h"
#include "config/dense_config.h"
#include "output_pins.h"
#include "provider_kind.h"
#include "proxy_store.h"

namespace quarnex_proxy {

struct CompressionSettings {
  std::optional<quarnex_core::config::DenseConfig> preset;  // none: resolve per call
  std::vector<std::string> passthrough;                     // tool-output passthrough patterns
  size_t max_compress_bytes = 0;
  // First-arrival recall: newest-turn tool outputs are stored here under their recall
  // key and named in the engine's recovery map. Off when null or not enabled.
  std::shared_ptr<ProxyStore> store;
  bool first_arrival_recall = false;
  RecallLimits recall_limits;
  // What each conversation text was sent as; null: every request compressed afresh.
  std::shared_ptr<OutputPins> pins;
  // Before-and-after bodies of each compressed route's request; null: none kept.
  std::shared_ptr<CaptureStore> capture;
};

struct CompressionOutcome {
  std::string body;      // compressed; empty when `changed` is false (send the original)
  bool changed = false;  // the body differs from the client's (send it without Content-Encoding)
  std::optional<std::string> model;
  bool counted = false;  // the engine ran and the token counts below are set
  uint64_t tokens_before = 0;
  uint64_t tokens_after = 0;
  double compress_ms = 0;
  std::vector<std::pair<std::string, uint64_t>> stage_savings;  // applied stages: name, tokens saved
  size_t pinned_texts = 0;                                      // texts sent as they were sent before
  std::string capture_id;  // where `quarnex show` finds this request; empty when none
  std::string note;        // why the original was forwarded; empty when compressed
};

CompressionOutcome compress_request(std::string_view body, std::string_view content_encoding,
                                    quarnex_core::Provider shape, const CompressionSettings& settings);

}  // namespace quarnex_proxy
