/*
 * Reads configuration text in two steps, parsing it into a table and then resolving that table
 * into a DenseConfig, and returns the first failure from either step.
 */
#include "config_text.h"

#include "config/config_file.h"
#include "config/resolve.h"

namespace quarnex_ffi {

quarnex_core::Result<quarnex_core::config::DenseConfig> config_from_text(std::string_view text) {
  const std::string shown = "the configuration argument";
  auto table = quarnex_core::config::parse_config_text(text, shown);
  QUARNEX_TRY(table);
  auto resolved = quarnex_core::config::dense_config_from_table(*table, shown);
  QUARNEX_TRY(resolved);
  return std::move(resolved).value().config;
}

}  // namespace quarnex_ffi
