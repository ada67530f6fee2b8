// Entry point of the `quarnex` command-line tool: wires the process's streams into the
// subcommand dispatcher.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "subcommands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const char* term = std::getenv("TERM");
    bool colour = isatty(STDERR_FILENO) && std::getenv("NO_COLOR") == nullptr &&
                  !(term != nullptr && std::string(term) == "dumb");
    quarnex_cli::CliIo io{std::cin, std::cout, std::cerr, colour};
    return quarnex_cli::dispatch(args, io);
  } catch (...) {
    // Only setting up the arguments can get here; dispatch guards every command.
    std::fputs("quarnex: out of memory\n", stderr);
    return quarnex_cli::EXIT_FAILED;
  }
}
