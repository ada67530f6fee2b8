// The configuration of a call that names no preset: from QUARNEX_PRESET, else from the
// configuration file, else the auto configuration.
//
// Reads the environment and the file on every call (nothing is cached, so edits take
// effect on the next call). Never fails: every problem writes one warning line
// ("quarnex: <message>; using the auto default") and gives the auto configuration.
// Safe from several threads as long as none changes the environment meanwhile.
#pragma once

#include <string>

#include "config/dense_config.h"

namespace quarnex_core::config {

// A resolved configuration and, for people reading it, where it came from.
struct ResolvedDenseConfig {
  DenseConfig config;
  std::string source;
};

// The field defaults with `auto` on: used when there is no configuration file.
DenseConfig auto_default();

DenseConfig resolve_dense_config();
ResolvedDenseConfig resolve_dense_config_explained();

}  // namespace quarnex_core::config
