// Configuration file text: parsing never crashes or throws, and a table that reads as a
// DenseConfig prints back to TOML that reads as the same configuration.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/dense_config_toml.h"
#include "config/runtime_config.h"

using namespace quarnex_core::config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quarnex_core::Result<toml::table> table = parse_config_text(text, "fuzz.toml");
  if (!table.ok()) return 0;
  (void)RuntimeConfig::load_from(&*table);
  quarnex_core::Result<DenseConfig> config = read_dense_config(*table);
  if (!config.ok()) return 0;
  quarnex_core::Result<toml::table> printed = parse_config_text(dense_config_to_toml(*config), "printed");
  if (!printed.ok()) std::abort();
  quarnex_core::Result<DenseConfig> again = read_dense_config(*printed);
  if (!again.ok() || !(*again == *config)) std::abort();
  return 0;
}
