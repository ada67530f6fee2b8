// The proxy's settings: where it listens, where each provider's requests go, how it
// reaches them, and its limits and timeouts. Built once at start-up from the runtime
// configuration (QUARNEX_* variables and the configuration file), then from the
// command line; read-only while the server runs, so any thread may read it.
//
// Keys of the configuration file beyond the runtime configuration's own: the table
// `upstream` with the strings `openai`, `anthropic`, `google` (base URLs) and `ca_file`.
// Their variables: QUARNEX_OPENAI_UPSTREAM, QUARNEX_ANTHROPIC_UPSTREAM,
// QUARNEX_GOOGLE_UPSTREAM, QUARNEX_UPSTREAM_CA_FILE. A variable wins over the file.
// The access token of the proxy's own pages comes from QUARNEX_PROXY_TOKEN only, so it
// is never kept in a file.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "config/runtime_config.h"
#include "error.h"
#include "provider_kind.h"
#include "upstream_url.h"

namespace quarnex_proxy {

using Millis = std::chrono::milliseconds;

inline constexpr uint16_t DEFAULT_PORT = 8787;

struct ProxyConfig {
  HostPort bind{"127.0.0.1", DEFAULT_PORT};
  bool allow_remote = false;  // binding beyond loopback needs this
  // Needed by the dashboard, stats and recall pages when bound beyond loopback
  // (QUARNEX_PROXY_TOKEN); never logged.
  std::optional<std::string> access_token;
  std::optional<std::string> preset;  // none: the configuration resolution of each call

  std::array<UpstreamUrl, 3> upstreams;          // indexed by Provider
  std::optional<HostPort> upstream_proxy;        // HTTP proxy; CONNECT for https upstreams
  std::optional<std::filesystem::path> ca_file;  // trusted besides the system store

  std::vector<quarnex_core::Provider> exclude_providers;  // forwarded uncompressed
  std::vector<std::string> exclude_hosts;                 // upstream hosts whose requests pass uncompressed

  size_t max_body_bytes = size_t{64} << 20;     // larger requests get 413
  size_t max_compress_bytes = size_t{8} << 20;  // larger bodies are forwarded unchanged

  Millis header_timeout{30'000};     // whole request head, and the idle gap between requests
  Millis body_timeout{300'000};      // whole request body
  Millis connect_timeout{10'000};    // TCP connect, proxy CONNECT and TLS handshake
  Millis upstream_timeout{600'000};  // until response headers, and between body reads
  Millis client_write_timeout{120'000};
  Millis drain_timeout{10'000};  // how long open requests may finish after SIGINT/SIGTERM

  uint64_t retention_days = 30;  // savings-log rows older than this are pruned

  unsigned io_threads = 2;
  unsigned compress_threads = 2;

  const UpstreamUrl& upstream(quarnex_core::Provider p) const { return upstreams[static_cast<size_t>(p)]; }
  UpstreamUrl& upstream(quarnex_core::Provider p) { return upstreams[static_cast<size_t>(p)]; }
};

// The public API hosts, listening on 127.0.0.1:8787, no proxy.
ProxyConfig default_proxy_config();

// Defaults overridden by the runtime configuration (`bind`, `upstream_proxy`,
// `exclude_providers`, `exclude_hosts`) and the `upstream` table or its variables of
// `file` (nullptr: no file). Fails on a value that cannot be used, naming it.
quarnex_core::Result<ProxyConfig> proxy_config_from(const quarnex_core::config::RuntimeConfig& runtime,
                                                    const toml::table* file);

// Parses the `upstream_proxy` form "http://HOST:PORT" (a bare "HOST:PORT" is accepted).
quarnex_core::Result<HostPort> parse_upstream_proxy(std::string_view text);

}  // namespace quarnex_proxy
