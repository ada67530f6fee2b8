/*
 * Implements `quarnex recall`. It checks the form of the single KEY before opening the store
 * through open_store_for_reading. It then calls get_recall with the configured TTL and the current
 * time, and maps each RecallLookup result to output and an exit code.
 */
#include "recall_command.h"

#include <ostream>

#include "config/runtime_config.h"
#include "content_digest.h"
#include "proxy_store.h"
#include "store_access.h"

namespace quarnex_cli {
namespace {

constexpr std::string_view HELP =
    "usage: quarnex recall KEY\n"
    "\n"
    "Prints the full text of a tool output that `quarnex proxy` shortened, named by the\n"
    "key in its hint \"[quarnex: full output: quarnex recall KEY; ...]\". Entries expire\n"
    "after first_arrival_recall_ttl_secs; the store is the database at db_path\n"
    "(QUARNEX_DB_PATH).\n"
    "\n"
    "exit status: 0 printed, 1 unknown or expired key or unreadable store, 2 usage error\n";

}  // namespace

int run_recall_command(std::span<const std::string> args, CliIo& io) {
  // Help is recognised only as the sole argument; "KEY --help" is a usage error.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    io.out << HELP;
    return EXIT_OK;
  }
  if (args.size() != 1) {
    io.err << "quarnex recall: expected one KEY\n" << HELP;
    return EXIT_USAGE;
  }
  const std::string& key = args[0];
  // The key's form is checked before the store is opened, so a malformed key exits 2 without
  // touching the database.
  if (!quarnex_proxy::is_recall_key(key)) {
    io.err << "quarnex recall: not a recall key (expected qx and 20 hex digits)\n";
    return EXIT_USAGE;
  }
  std::string warning;
  // `warning` may be filled while opening; it replaces the generic message if the lookup later
  // fails.
  auto store = open_store_for_reading("recall", io, warning);
  if (!store) return EXIT_FAILED;
  const uint64_t ttl = quarnex_core::config::RuntimeConfig::get().first_arrival_recall_ttl_secs;
  std::string text;
  switch (store->get_recall(key, ttl, quarnex_proxy::unix_now_ms(), text)) {
    case quarnex_proxy::RecallLookup::Found:
      io.out << text;
      // Adds a newline only when the text lacks one; an empty text prints nothing.
      if (!text.empty() && text.back() != '\n') io.out << "\n";
      return EXIT_OK;
    case quarnex_proxy::RecallLookup::Unknown:
      io.err << "quarnex recall: unknown key " << key << "; re-run the tool\n";
      return EXIT_FAILED;
    case quarnex_proxy::RecallLookup::Expired:
      io.err << "quarnex recall: key " << key << " has expired; re-run the tool\n";
      return EXIT_FAILED;
    // Both cases fall through to the generic failure line after the switch.
    case quarnex_proxy::RecallLookup::NotAKey:
    case quarnex_proxy::RecallLookup::StoreFailed:
      break;
  }
  io.err << "quarnex recall: " << (warning.empty() ? "the store could not be read" : warning) << "\n";
  return EXIT_FAILED;
}

}  // namespace quarnex_cli
