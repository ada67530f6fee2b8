// `quarnex stats [--json]`: what the proxy saved, from its savings log: today, the last
// 7 days and all rows kept, each with requests, tokens saved, the share saved and the
// money it is worth at list prices, then the models and stages that saved most.
#pragma once

#include <span>
#include <string>

#include "cli_io.h"

namespace quarnex_cli {

int run_stats_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
