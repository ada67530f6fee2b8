#include "request_compression.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "body_decoding.h"
#include "compress.h"
#include "config/resolve.h"
#include "config/text_rules.h"

namespace quarnex_proxy {
namespace {

using quarnex_core::config::ascii_iequals;
using quarnex_core::config::trim_white_space;

bool is_identity(std::string_view encoding) {
  encoding = trim_white_space(encoding);
  return encoding.empty() || ascii_iequals(encoding, "identity");
}

}  // namespace

CompressionOutcome compress_request(std::string_view body, std::string_view content_encoding,
                                    quarnex_core::Provider shape, const CompressionSettings& settings) {
  CompressionOutcome outcome;
  if (body.size() > settings.max_compress_bytes) {
    outcome.note = "body over the compression limit";
    return outcome;
  }
  std::string decoded;
  if (!is_identity(content_encoding)) {
    std::string_view encoding = trim_white_space(content_encoding);
    if (!ascii_iequals(encoding, "gzip") && !ascii_iequals(encoding, "deflate")) {
      outcome.note = "content-encoding not decoded";
      return outcome;
    }
    quarnex_core::Result<std::string> inflated = inflate_body(body, settings.max_compress_bytes);
    if (!inflated.ok()) {
      outcome.note = inflated.error().full();
      return outcome;
    }
    decoded = std::move(inflated).value();
    body = decoded;
  }

  const auto start = std::chrono::steady_clock::now();
  try {
    quarnex_core::config::DenseConfig config =
        settings.preset ? *settings.preset : quarnex_core::config::resolve_dense_config();
    auto result = quarnex_core::compress_with_config_model_recovery_passthrough(body, shape, config, {},
                                                                                settings.passthrough);
    outcome.compress_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok()) {
      outcome.note = result.error().outermost() == "request body is not valid JSON" ? "body is not JSON"
                                                                                    : result.error().full();
      return outcome;
    }
    outcome.model = result->model;
    outcome.counted = true;
    outcome.tokens_before = result->input_tokens_before;
    outcome.tokens_after = result->input_tokens_after;
    const bool applied = std::any_of(result->stages.begin(), result->stages.end(),
                                     [](const auto& report) { return report.applied; });
    if (!applied) {
      outcome.tokens_after = outcome.tokens_before;
      outcome.note = "no stage applied";
      return outcome;
    }
    outcome.body = std::move(result->request_json);
    outcome.changed = true;
  } catch (const std::exception& e) {
    outcome.compress_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.counted = false;
    outcome.note = std::string("compression failed: ") + e.what();
  }
  return outcome;
}

}  // namespace quarnex_proxy
