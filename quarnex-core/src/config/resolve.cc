// Resolution, first decisive step wins:
//   1. QUARNEX_PRESET (set, UTF-8, not empty): its preset; unknown name -> warning.
//   2. No configuration path, or nothing there: the field defaults with `auto` on.
//   3. The file cannot be read as text -> warning.
//   4. The file is not TOML -> warning.
//   5. A string `preset` key: that preset (all other keys ignored); unknown -> warning.
//   6. Only runtime-configuration keys (or none): the lossless configuration.
//   7. Otherwise the root table read field by field; a mismatch -> warning.
// After a warning the result is the lossless configuration with `auto` on.
#include "config/resolve.h"

#include <algorithm>

#include "config/config_file.h"
#include "config/dense_config_toml.h"
#include "config/environment.h"
#include "config/runtime_config.h"
#include "diagnostics.h"

namespace quarnex_core::config {
namespace {

ResolvedDenseConfig fall_back(const Error& error) {
  diagnostics::write_warning(error.outermost() + "; using the auto default");
  DenseConfig config = DenseConfig::lossless();
  config.auto_ = true;
  return {std::move(config), "the auto configuration, after a warning (" + error.full() + ")"};
}

bool is_runtime_key(std::string_view key) {
  return std::find(RUNTIME_KEYS.begin(), RUNTIME_KEYS.end(), key) != RUNTIME_KEYS.end();
}

}  // namespace

DenseConfig auto_default() {
  DenseConfig config;
  config.auto_ = true;
  return config;
}

Result<ResolvedDenseConfig> dense_config_from_table(const toml::table& root, const std::string& shown) {
  if (const toml::node* node = root.get("preset"); node != nullptr && node->is_string()) {
    const std::string& name = node->as_string()->get();
    if (std::optional<DenseConfig> preset = DenseConfig::preset(name)) {
      return ResolvedDenseConfig{std::move(*preset), "the preset \"" + name + "\" named in " + shown};
    }
    return Error("unknown preset '" + name + "'").with_context("invalid config " + shown);
  }

  const bool runtime_only =
      std::all_of(root.begin(), root.end(), [](const auto& entry) { return is_runtime_key(entry.first.str()); });
  if (runtime_only) {
    return ResolvedDenseConfig{DenseConfig::lossless(),
                               "the lossless configuration (" + shown + " holds no configuration fields)"};
  }

  Result<DenseConfig> config = read_dense_config(root);
  QUARNEX_TRY_CONTEXT(config, "invalid config " + shown);
  return ResolvedDenseConfig{std::move(config).value(), "the fields of " + shown};
}

ResolvedDenseConfig resolve_dense_config_explained() {
  if (std::optional<std::string> name = env_text("QUARNEX_PRESET"); name && !name->empty()) {
    if (std::optional<DenseConfig> preset = DenseConfig::preset(*name)) {
      return {std::move(*preset), "the preset \"" + *name + "\" named by QUARNEX_PRESET"};
    }
    return fall_back(
        Error("unknown QUARNEX_PRESET '" + *name + "' (auto|safe|rag|agent|code|aggressive|cache|reasoning)"));
  }

  const std::optional<std::filesystem::path> path = config_path();
  if (!path || !config_file_exists(*path)) {
    return {auto_default(), "the auto configuration (no configuration file)"};
  }
  const std::string shown = display_path(*path);
  Result<toml::table> file = read_config_file(*path);
  if (!file.ok()) return fall_back(file.error());
  const toml::table& root = *file;

  Result<ResolvedDenseConfig> from_file = dense_config_from_table(root, shown);
  if (!from_file.ok()) return fall_back(from_file.error());
  return std::move(from_file).value();
}

DenseConfig resolve_dense_config() { return resolve_dense_config_explained().config; }

}  // namespace quarnex_core::config
