/*
 * Holds the constant table of subcommands and routes a command line to one of them. dispatch
 * handles help and version itself; otherwise it finds the row named by the first argument and runs
 * that row's function under run_guarded with the remaining arguments. print_usage builds its
 * command list from the same table, so adding a row both registers and documents a command.
 */
#include "subcommands.h"

#include <exception>
#include <new>
#include <ostream>
#include <string>

#include "compress_command.h"
#include "config_commands.h"
#include "count_command.h"
#include "proxy_command.h"
#include "quarnex/version.h"
#include "recall_command.h"
#include "show_command.h"
#include "stats_command.h"

namespace quarnex_cli {
namespace {

// Rows are listed in this order by print_usage; dispatch takes the first row whose name matches.
constexpr Subcommand SUBCOMMANDS[] = {
    {"compress", "shrink one request body; print it and a report", run_compress_command},
    {"count", "count the tokens of a text for a model", run_count_command},
    {"presets", "list the presets and the fields each one sets", run_presets_command},
    {"config", "show where the configuration comes from and what a call would use", run_config_command},
    {"proxy", "run a local proxy that compresses requests to the provider APIs", run_proxy_command},
    {"recall", "print the full text of a tool output the proxy shortened", run_recall_command},
    {"stats", "summarise what the proxy saved", run_stats_command},
    {"show", "show what the proxy changed in a captured request", run_show_command},
};

void print_usage(std::ostream& os) {
  os << "usage: quarnex <command> [options]\n       quarnex --version\n\ncommands:\n";
  for (const Subcommand& s : SUBCOMMANDS) {
    // Names are padded to 12 columns: "stats" (5 characters) gets 7 spaces, while a name of 12 or
    // more characters gets one space, so it never runs into its summary.
    os << "  " << s.name << std::string(s.name.size() < 12 ? 12 - s.name.size() : 1, ' ') << s.summary << "\n";
  }
  os << "\nRun 'quarnex <command> --help' for a command's options.\n";
}

}  // namespace

std::span<const Subcommand> subcommands() { return SUBCOMMANDS; }

int run_guarded(std::span<const std::string> args, CliIo& io, int (*command)(std::span<const std::string>, CliIo&)) {
  try {
    return command(args, io);
  } catch (const std::bad_alloc&) {
    io.err << "quarnex: out of memory\n";
  } catch (const std::exception& e) {
    io.err << "quarnex: internal error: " << e.what() << "\n";
  } catch (...) {
    io.err << "quarnex: internal error\n";
  }
  return EXIT_FAILED;
}

int dispatch(std::span<const std::string> args, CliIo& io) {
  // With no arguments, usage goes to io.err as a usage error, unlike an explicit help request,
  // which goes to io.out and succeeds.
  if (args.empty()) {
    print_usage(io.err);
    return EXIT_USAGE;
  }
  const std::string& name = args.front();
  if (name == "-h" || name == "--help" || name == "help") {
    print_usage(io.out);
    return EXIT_OK;
  }
  if (name == "--version" || name == "-V") {
    io.out << "quarnex " << QUARNEX_VERSION << "\n";
    return EXIT_OK;
  }
  for (const Subcommand& s : SUBCOMMANDS) {
    if (s.name == name) return run_guarded(args.subspan(1), io, s.run);
  }
  io.err << "quarnex: unknown command '" << name << "'\n";
  print_usage(io.err);
  return EXIT_USAGE;
}

}  // namespace quarnex_cli
