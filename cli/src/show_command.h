// `quarnex show [ID]`: a request the proxy captured (capture_dir), before and after:
// every text that changed as a line diff with the removed spans marked "- ", and every
// value added or removed with its JSON pointer. Without ID, lists the captured IDs,
// newest first.
#pragma once

#include <span>
#include <string>

#include "cli_io.h"

namespace quarnex_cli {

int run_show_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
