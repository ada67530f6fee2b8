// `quarnex recall KEY`: prints the full text of a tool output the proxy stored on its
// first arrival, for the agent that reads a recall hint. Exit 1 with one line when the
// key is unknown or expired or the store cannot be read; a KEY of another form is
// refused (exit 2) before any file is opened.
#pragma once

#include <span>
#include <string>

#include "cli_io.h"

namespace quarnex_cli {

int run_recall_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
