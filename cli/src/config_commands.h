// `quarnex presets` and `quarnex config`: what a call will run, before running it.
#pragma once

#include <span>
#include <string>

#include "cli_io.h"

namespace quarnex_cli {

// The presets and the fields each one sets.
int run_presets_command(std::span<const std::string> args, CliIo& io);
// Where the configuration would be read from, and the configuration a call without a
// preset would use, as TOML.
int run_config_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
