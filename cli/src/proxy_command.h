// `quarnex proxy [--bind HOST:PORT] [--preset NAME] ...`: runs the local proxy in front
// of the provider APIs until SIGINT or SIGTERM. Settings come from the runtime
// configuration (QUARNEX_* variables and the configuration file), then the flags.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "cli_io.h"
#include "compress_command.h"
#include "proxy_config.h"

namespace quarnex_cli {

struct ProxyOptions {
  quarnex_proxy::ProxyConfig config;
  std::optional<std::string> preset;
};

using ParsedProxyArgs = std::variant<ProxyOptions, HelpRequested, UsageError>;

// Applies the flags to `base` (the configuration from the environment and the file).
ParsedProxyArgs parse_proxy_args(std::span<const std::string> args, quarnex_proxy::ProxyConfig base);

int run_proxy_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
