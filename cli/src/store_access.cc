/*
 * Resolves the configured database path and opens the proxy store, reporting a missing path or a
 * failed open as one line on io.err.
 */
#include "store_access.h"

#include <ostream>

#include "config/runtime_config.h"

namespace quarnex_cli {

std::unique_ptr<quarnex_proxy::ProxyStore> open_store_for_reading(std::string_view command, CliIo& io,
                                                                  std::string& warning) {
  const auto path = quarnex_proxy::resolve_db_path(quarnex_core::config::RuntimeConfig::get().db_path);
  if (!path) {
    io.err << "quarnex " << command << ": no database path (set db_path or QUARNEX_DB_PATH)\n";
    return nullptr;
  }
  // The lambda keeps only the first warning line and holds `warning` by reference.
  auto store = quarnex_proxy::ProxyStore::open(*path, false, [&warning](const std::string& line) {
    if (warning.empty()) warning = line;
  });
  if (!store) io.err << "quarnex " << command << ": " << warning << "\n";
  return store;
}

}  // namespace quarnex_cli
