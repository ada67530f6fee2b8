#include "subcommands.h"

#include <ostream>
#include <string>

#include "compress_command.h"
#include "config_commands.h"
#include "proxy_command.h"

namespace quarnex_cli {
namespace {

constexpr Subcommand SUBCOMMANDS[] = {
    {"compress", "shrink one request body; print it and a report", run_compress_command},
    {"presets", "list the presets and the fields each one sets", run_presets_command},
    {"config", "show where the configuration comes from and what a call would use", run_config_command},
    {"proxy", "run a local proxy that compresses requests to the provider APIs", run_proxy_command},
};

void print_usage(std::ostream& os) {
  os << "usage: quarnex <command> [options]\n\ncommands:\n";
  for (const Subcommand& s : SUBCOMMANDS) {
    os << "  " << s.name << std::string(s.name.size() < 12 ? 12 - s.name.size() : 1, ' ')
       << s.summary << "\n";
  }
  os << "\nRun 'quarnex <command> --help' for a command's options.\n";
}

}  // namespace

std::span<const Subcommand> subcommands() { return SUBCOMMANDS; }

int dispatch(std::span<const std::string> args, CliIo& io) {
  if (args.empty()) {
    print_usage(io.err);
    return EXIT_USAGE;
  }
  const std::string& name = args.front();
  if (name == "-h" || name == "--help" || name == "help") {
    print_usage(io.out);
    return EXIT_OK;
  }
  for (const Subcommand& s : SUBCOMMANDS) {
    if (s.name == name) return s.run(args.subspan(1), io);
  }
  io.err << "quarnex: unknown command '" << name << "'\n";
  print_usage(io.err);
  return EXIT_USAGE;
}

}  // namespace quarnex_cli
