/*
 * Runs the compress operations of the boundary. It lifts the provider and the preset or
 * configuration from their serialised buffers, resolves a configuration, calls the engine and
 * lowers its result. A buffer that cannot be lifted becomes code 2 naming the argument. An unknown
 * preset, an unreadable configuration or an engine error becomes code 1.
 */
#include "compress_call.h"

#include "compress.h"
#include "config/dense_config.h"
#include "config_text.h"
#include "lift_arguments.h"
#include "lower_result.h"

namespace quarnex_ffi {
namespace {

CallOutcome conversion_failure(std::string_view argument, const quarnex_core::Error& error) {
  // The result reads, for example, "Failed to convert arg 'provider':" with a newline, followed by
  // the error's full text.
  std::string message = "Failed to convert arg '";
  message += argument;
  message += "':\n";
  message += error.full();
  return {QUARNEX_CALL_UNEXPECTED_ERROR, std::move(message)};
}

CallOutcome compress_and_lower(std::string_view body, std::optional<quarnex_core::Provider> provider,
                               const quarnex_core::config::DenseConfig* config) {
  // A null config leaves the engine to resolve the configuration itself.
  quarnex_core::Result<quarnex_core::CompressOutput> result =
      config ? quarnex_core::compress_with_config(body, provider, *config) : quarnex_core::compress(body, provider);
  if (!result) return {QUARNEX_CALL_ERROR, lower_compress_error(result.error().full())};
  return {QUARNEX_CALL_SUCCESS, lower_compress_output(*result)};
}

}  // namespace

CallOutcome run_compress(std::string_view body, std::span<const uint8_t> provider_bytes,
                         std::span<const uint8_t> preset_bytes) {
  auto provider = lift_provider(provider_bytes);
  if (!provider) return conversion_failure("provider", provider.error());
  auto preset = lift_preset(preset_bytes);
  if (!preset) return conversion_failure("preset", preset.error());

  // Without a preset the engine resolves the configuration from the environment and
  // the configuration file; with one, an unknown name is the declared error.
  std::optional<quarnex_core::config::DenseConfig> config;
  if (preset->has_value()) {
    config = quarnex_core::config::DenseConfig::preset(**preset);
    if (!config) return {QUARNEX_CALL_ERROR, lower_unknown_preset_error(**preset)};
  }
  // The pointer refers to the local optional, which lives until the engine returns.
  return compress_and_lower(body, *provider, config ? &*config : nullptr);
}

CallOutcome run_compress_with_config(std::string_view body, std::span<const uint8_t> provider_bytes,
                                     std::span<const uint8_t> config_bytes) {
  auto provider = lift_provider(provider_bytes);
  if (!provider) return conversion_failure("provider", provider.error());
  // The configuration travels as an optional string, the same wire form as the preset, so the same
  // lifter reads it. Failures are reported under the name "config".
  auto text = lift_preset(config_bytes);
  if (!text) return conversion_failure("config", text.error());
  // An absent configuration behaves as compress without a preset.
  if (!text->has_value()) return compress_and_lower(body, *provider, nullptr);
  auto config = config_from_text(**text);
  if (!config) return {QUARNEX_CALL_ERROR, lower_compress_error(config.error().full())};
  return compress_and_lower(body, *provider, &*config);
}

}  // namespace quarnex_ffi
