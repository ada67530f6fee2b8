// The streams and terminal facts a subcommand runs with, and the exit statuses it
// returns. Passing them in (rather than touching std::cout) lets tests run commands on
// string streams. Not thread-safe: one command uses one CliIo at a time.
#pragma once

#include <iosfwd>

namespace quarnex_cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;  // the operation itself failed
inline constexpr int EXIT_USAGE = 2;   // the command line was wrong

struct CliIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool colour = false;  // standard error is a terminal and colour is not disabled
};

}  // namespace quarnex_cli
