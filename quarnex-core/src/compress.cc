/*
 * Thin wrappers that pass every entry point to pipeline::run with the standard stage builder; they
 * differ only in where the configuration, recovery map, passthrough patterns and observer come
 * from.
 */
#include "compress.h"

#include "config/resolve.h"
#include "config/runtime_config.h"
#include "pipeline/driver.h"

namespace quarnex_core {

Result<CompressOutput> compress(std::string_view body, std::optional<Provider> provider) {
  return compress_observed(body, provider, nullptr, {});
}

Result<CompressOutput> compress_with_config(std::string_view body, std::optional<Provider> provider,
                                            const config::DenseConfig& config) {
  return compress_observed(body, provider, &config, {});
}

Result<CompressOutput> compress_observed(std::string_view body, std::optional<Provider> provider,
                                         const config::DenseConfig* config, const pipeline::StageObserver& observer) {
  // An explicit configuration runs with no passthrough patterns. Without one, the configuration is
  // resolved on each call, and the patterns come from the process-wide runtime configuration.
  if (config != nullptr) return pipeline::run(body, provider, *config, {}, {}, pipeline::build_stages, observer);
  return pipeline::run(body, provider, config::resolve_dense_config(), {},
                       config::RuntimeConfig::get().toolout_passthrough, pipeline::build_stages, observer);
}

Result<CompressOutput> compress_with_config_model_recovery_passthrough(
    std::string_view body, std::optional<Provider> provider, const config::DenseConfig& config,
    std::map<std::string, std::string> model_recovery, std::vector<std::string> passthrough) {
  // Called without an observer argument; the recovery map and patterns are moved into the driver.
  return pipeline::run(body, provider, config, std::move(model_recovery), std::move(passthrough),
                       pipeline::build_stages);
}

}  // namespace quarnex_core
