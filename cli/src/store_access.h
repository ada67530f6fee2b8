// Opening the proxy's database for a command that reads it (`recall`, `stats`): the
// path from `db_path` (QUARNEX_DB_PATH) or the default, never created here. On failure
// the reason is one line "quarnex NAME: ..." on io.err. Not thread-safe (writes io.err).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli_io.h"
#include "proxy_store.h"

namespace quarnex_cli {

// The store, or nullptr after the message. The first warning of later calls on the
// store is kept in `warning`, which must outlive the store.
std::unique_ptr<quarnex_proxy::ProxyStore> open_store_for_reading(std::string_view command, CliIo& io,
                                                                  std::string& warning);

}  // namespace quarnex_cli
