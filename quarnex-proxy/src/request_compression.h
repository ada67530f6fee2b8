// The request path's use of the engine: decode a gzip body, compress it in the shape
// the route names, and decide what goes upstream. Never fails: whenever the body cannot
// or should not be compressed, the client's original bytes go upstream unchanged and
// the outcome says why. Thread-safe; the proxy runs it on its compression workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/dense_config.h"
#include "provider_kind.h"

namespace quarnex_proxy {

struct CompressionSettings {
  std::optional<quarnex_core::config::DenseConfig> preset;  // none: resolve per call
  std::vector<std::string> passthrough;  // tool-output passthrough patterns
  size_t max_compress_bytes = 0;
};

struct CompressionOutcome {
  std::string body;      // compressed; empty when `changed` is false (send the original)
  bool changed = false;  // the body differs from the client's (send it without Content-Encoding)
  std::optional<std::string> model;
  bool counted = false;  // the engine ran and the token counts below are set
  uint64_t tokens_before = 0;
  uint64_t tokens_after = 0;
  double compress_ms = 0;
  std::string note;  // why the original was forwarded; empty when compressed
};

CompressionOutcome compress_request(std::string_view body, std::string_view content_encoding,
                                    quarnex_core::Provider shape, const CompressionSettings& settings);

}  // namespace quarnex_proxy
