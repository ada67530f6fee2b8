/*
 * Writes one warning line to standard error, built whole first, then written and flushed at once.
 */
#include "config/warning.h"

#include <cstdio>
#include <string>

namespace quarnex_core::config {

void write_warning(std::string_view message) {
  std::string line = "quarnex: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quarnex_core::config
