// `quarnex count [--model M] [--provider P] [-q] [FILE|-]`: the number of tokens of a
// text (a file, or standard input) for a model, exact where the model's tokenizer is
// known and labelled as an estimate otherwise.
#pragma once

#include <span>
#include <string>

#include "cli_io.h"

namespace quarnex_cli {

int run_count_command(std::span<const std::string> args, CliIo& io);

}  // namespace quarnex_cli
