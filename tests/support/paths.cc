/*
 * Resolves fixture locations from paths the build bakes in as macros, and reads files whole. Both
 * lookups report trouble as non-fatal gtest failures and still return a value (an empty string or
 * what was read), so the test keeps running and fails later on that result.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quarnex_test {

std::string source_dir() { return QUARNEX_SOURCE_DIR; }
std::string npm_dir() { return QUARNEX_NPM_DIR; }

std::string npm_package_dir(std::string_view name) {
  // QUARNEX_NPM_PINS: the pins as the build read them, "name@version" joined by ','.
  std::string_view pins = QUARNEX_NPM_PINS;
  while (!pins.empty()) {
    // A last pin with no trailing comma runs to the end of the list, and remove_prefix then drops
    // just that pin rather than stepping past the end.
    const size_t end = std::min(pins.find(','), pins.size());
    const std::string_view pin = pins.substr(0, end);
    pins.remove_prefix(std::min(end + 1, pins.size()));
    const size_t at = pin.rfind('@');
    if (at != std::string_view::npos && at > 0 && pin.substr(0, at) == name) {
      return npm_dir() + "/" + std::string(pin) + "/node_modules/" + std::string(name);
    }
  }
  ADD_FAILURE() << "npm package " << name << " is not pinned in deps/npm";
  return "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace quarnex_test
