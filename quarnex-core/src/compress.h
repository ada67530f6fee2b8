// The engine's entry points: one request body in, a compressed body and an account
// of what happened out. Thread-safe; every call is independent and runs entirely on
// the calling thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/dense_config.h"
#include "error.h"
#include "pipeline/stage_observer.h"
#include "pipeline/stage_report.h"
#include "provider_kind.h"

namespace quarnex_core {

struct CompressOutput {
  std::string request_json;              // the compressed body as compact JSON
  Provider provider = Provider::OpenAi;  // the shape compressed for, after detection
  std::optional<std::string> model;      // the body's `model` when it is a string
  std::string tokenizer_label;
  bool tokenizer_exact = false;
  uint64_t input_tokens_before = 0;  // content + tool-definition tokens as received
  uint64_t input_tokens_after = 0;   // the same after the last stage
  uint64_t frozen_input_tokens = 0;  // tokens of the frozen cache prefix
  bool output_shaped = false;
  std::vector<pipeline::StageReport> stages;  // one per stage that ran, in order
  std::optional<std::string> auto_preset;     // the preset the `auto` switch chose, when on

  friend bool operator==(const CompressOutput&, const CompressOutput&) = default;
};

// Configuration from QUARNEX_PRESET or the configuration file, passthrough patterns
// from the runtime configuration.
Result<CompressOutput> compress(std::string_view body, std::optional<Provider> provider);

// An explicit configuration; no passthrough patterns, no recovery map.
Result<CompressOutput> compress_with_config(std::string_view body, std::optional<Provider> provider,
                                            const config::DenseConfig& config);

// `compress` when `config` is null, else `compress_with_config`, with `observer` called
// for every kept stage that changed the document.
Result<CompressOutput> compress_observed(std::string_view body, std::optional<Provider> provider,
                                         const config::DenseConfig* config, const pipeline::StageObserver& observer);

// The full driver.
Result<CompressOutput> compress_with_config_model_recovery_passthrough(
    std::string_view body, std::optional<Provider> provider, const config::DenseConfig& config,
    std::map<std::string, std::string> model_recovery, std::vector<std::string> passthrough);

}  // namespace quarnex_core
