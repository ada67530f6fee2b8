/*
 * Both subcommands go through run_describe. It prints the usage text when the first argument is -h
 * or --help, writes usage to standard error with exit status 2 for any other argument, and
 * otherwise writes the text returned by the given describe function.
 */
#include "config_commands.h"

#include <ostream>

#include "config/describe.h"

namespace quarnex_cli {
namespace {

// Both commands take no arguments but --help.
int run_describe(std::span<const std::string> args, CliIo& io, const char* usage, std::string (*describe)()) {
  // Only the first argument is examined, so "--help extra" still prints help and returns 0.
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
    io.out << usage;
    return EXIT_OK;
  }
  if (!args.empty()) {
    io.err << "quarnex: unexpected argument '" << args[0] << "'\n" << usage;
    return EXIT_USAGE;
  }
  io.out << describe();
  return EXIT_OK;
}

}  // namespace

int run_presets_command(std::span<const std::string> args, CliIo& io) {
  return run_describe(args, io, "usage: quarnex presets\n\nLists the presets and the fields each one sets.\n",
                      quarnex_core::config::describe_presets);
}

int run_config_command(std::span<const std::string> args, CliIo& io) {
  return run_describe(args, io,
                      "usage: quarnex config\n\nShows where the configuration is read from and the "
                      "configuration a call without --preset would use, as TOML.\n",
                      quarnex_core::config::describe_config);
}

}  // namespace quarnex_cli
