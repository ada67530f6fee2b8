/*
 * Parses the stats options, opens the proxy database through open_store_for_reading, summarises
 * its savings log as of the current time, and prints the result as text or JSON.
 */
#include "stats_command.h"

#include <ostream>

#include "proxy_store.h"
#include "savings_summary.h"
#include "store_access.h"

namespace quarnex_cli {
namespace {

constexpr std::string_view HELP =
    "usage: quarnex stats [--json]\n"
    "\n"
    "Summarises the savings log `quarnex proxy` keeps in the database at db_path\n"
    "(QUARNEX_DB_PATH): today (local time), the last 7 days and all rows kept\n"
    "(retention_days), with the top models and stages. Money is estimated at the\n"
    "providers' list prices for input tokens; models without a price are counted apart.\n"
    "\n"
    "options:\n"
    "  --json      one JSON object on standard output\n"
    "  -h, --help  show this help\n"
    "\n"
    "exit status: 0 printed, 1 the database cannot be read, 2 usage error\n";

}  // namespace

int run_stats_command(std::span<const std::string> args, CliIo& io) {
  bool json = false;
  // Help wins wherever it appears, even after --json; a repeated --json is accepted, and any other
  // argument is a usage error.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      io.out << HELP;
      return EXIT_OK;
    }
    if (arg == "--json") {
      json = true;
      continue;
    }
    io.err << "quarnex stats: unknown option '" << arg << "'\n" << HELP;
    return EXIT_USAGE;
  }
  std::string warning;
  auto store = open_store_for_reading("stats", io, warning);
  if (!store) return EXIT_FAILED;
  const quarnex_proxy::SavingsSummary summary = quarnex_proxy::summarise(*store, quarnex_proxy::unix_now_ms());
  // The store reports problems through `warning` rather than by failing summarise, so the check
  // comes after summarising, and a non-empty warning fails the run with no summary printed.
  if (!warning.empty()) {
    io.err << "quarnex stats: " << warning << "\n";
    return EXIT_FAILED;
  }
  io.out << (json ? quarnex_proxy::summary_json(summary) : quarnex_proxy::summary_text(summary));
  return EXIT_OK;
}

}  // namespace quarnex_cli
