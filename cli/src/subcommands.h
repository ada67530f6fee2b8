// The tool's subcommands and the dispatcher that picks one from the command line.
// Each subcommand is one row of a table: its name, a one-line summary for `--help`, and
// the function that runs it with the arguments after its name. The table is a constant;
// dispatch is thread-safe apart from the streams it writes.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli_io.h"

namespace quarnex_cli {

struct Subcommand {
  std::string_view name;
  std::string_view summary;
  int (*run)(std::span<const std::string> args, CliIo& io);
};

std::span<const Subcommand> subcommands();

// Runs `command`, turning every exception (memory exhaustion included) into a one-line
// message on io.err and the exit status 1.
int run_guarded(std::span<const std::string> args, CliIo& io, int (*command)(std::span<const std::string>, CliIo&));

// Runs `quarnex ARGS...` (args excludes the program name); returns the exit status.
// `--version` prints "quarnex VERSION"; a subcommand runs under run_guarded.
int dispatch(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
