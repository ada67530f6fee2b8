#include "support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarnex_test {

std::string source_dir() { return QUARNEX_SOURCE_DIR; }
std::string npm_dir() { return QUARNEX_NPM_DIR; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace quarnex_test
