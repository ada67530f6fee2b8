/*
 * Implements `quarnex show`. It checks the argument's form, then finds the proxy capture directory
 * from capture_dir. With no ID it lists captured IDs; otherwise it loads one capture's before and
 * after bodies. It prints a JSON-aware document diff when both bodies parse, and a line diff
 * otherwise.
 */
#include "show_command.h"

#include <ostream>

#include "capture_store.h"
#include "config/runtime_config.h"
#include "json/parse.h"
#include "stage_diff.h"

namespace quarnex_cli {
namespace {

constexpr std::string_view HELP =
    "usage: quarnex show [ID]\n"
    "\n"
    "Shows what the proxy changed in one captured request: each changed text as a line\n"
    "diff (\"- \" removed, \"+ \" added), and values added or removed with their JSON\n"
    "pointer. Captures are kept when capture_dir (QUARNEX_CAPTURE_DIR) is set. Without\n"
    "ID, lists the captured requests, newest first.\n"
    "\n"
    "exit status: 0 shown, 1 no such capture or no capture_dir, 2 usage error\n";

// At most this many IDs are printed, in the order list_captures returns them.
constexpr size_t LISTED = 50;

}  // namespace

int run_show_command(std::span<const std::string> args, CliIo& io) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    io.out << HELP;
    return EXIT_OK;
  }
  if (args.size() > 1) {
    io.err << "quarnex show: expected at most one ID\n" << HELP;
    return EXIT_USAGE;
  }
  // The ID's form is checked before any configuration or file is read, so a malformed ID exits 2.
  if (args.size() == 1 && !quarnex_proxy::is_capture_id(args[0])) {
    io.err << "quarnex show: not a capture ID (expected 13 digits, '-', 6 digits)\n";
    return EXIT_USAGE;
  }
  const auto& capture_dir = quarnex_core::config::RuntimeConfig::get().capture_dir;
  if (!capture_dir) {
    io.err << "quarnex show: no capture_dir set (QUARNEX_CAPTURE_DIR or capture_dir)\n";
    return EXIT_FAILED;
  }
  // Captures live in the proxy subdirectory that proxy_capture_dir derives from capture_dir.
  const std::filesystem::path dir = quarnex_proxy::proxy_capture_dir(*capture_dir);
  if (args.empty()) {
    const std::vector<std::string> ids = quarnex_proxy::list_captures(dir);
    // An empty directory prints nothing and still exits 0.
    for (size_t i = 0; i < ids.size() && i < LISTED; ++i) io.out << ids[i] << "\n";
    return EXIT_OK;
  }
  const auto bodies = quarnex_proxy::read_capture(dir, args[0]);
  if (!bodies) {
    io.err << "quarnex show: no capture " << args[0] << " in " << dir.string() << "\n";
    return EXIT_FAILED;
  }
  auto before = quarnex_core::json::parse(bodies->before);
  auto after = quarnex_core::json::parse(bodies->after);
  // If either body is not JSON, both are compared as plain lines; identical bodies print
  // "unchanged" instead of an empty diff.
  if (!before.ok() || !after.ok()) {
    if (bodies->before == bodies->after) {
      io.out << "unchanged (the body is not JSON)\n";
    } else {
      io.out << text_diff(bodies->before, bodies->after);
    }
    return EXIT_OK;
  }
  // "proxy" labels every section header; an empty diff means the two documents compare equal.
  const std::string diff = document_diff("proxy", *before, *after);
  io.out << (diff.empty() ? std::string("unchanged\n") : diff);
  return EXIT_OK;
}

}  // namespace quarnex_cli
