// The configuration of a call that names no preset: from QUARNEX_PRESET, else from the
// configuration file, else the auto configuration.
//
// Reads the environment and the file on every call (nothing is cached, so edits take
// effect on the next call). Never fails: every problem writes one warning line
// ("quarnex: <message>; using the auto default") and gives the auto configuration.
// Safe from several threads as long as none changes the environment meanwhile.
#pragma once

#include <string>

#include <toml++/toml.h>

#include "config/dense_config.h"
#include "error.h"

namespace quarnex_core::config {

// A resolved configuration and, for people reading it, where it came from.
struct ResolvedDenseConfig {
  DenseConfig config;
  std::string source;
};

// The field defaults with `auto` on: used when there is no configuration file.
DenseConfig auto_default();

DenseConfig resolve_dense_config();

// What the root table of a configuration file gives (`shown` names the file): its
// `preset` when that is a string, the lossless configuration when every key is a
// runtime key (an empty table included), else its fields read one by one. Fails, with
// the context "invalid config " + shown, on an unknown preset or a field that does not
// match the schema.
Result<ResolvedDenseConfig> dense_config_from_table(const toml::table& root, const std::string& shown);
ResolvedDenseConfig resolve_dense_config_explained();

}  // namespace quarnex_core::config
