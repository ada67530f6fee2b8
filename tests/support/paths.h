// Locations that tests read fixtures from: the source tree and the unpacked npm data
// packages.
#pragma once

#include <string>
#include <string_view>

namespace quarnex_test {

std::string source_dir();  // root of the source tree
std::string npm_dir();     // folder of the pinned npm packages
// Unpacked folder of the npm package `name` at its pinned version (deps/npm/*.txt);
// fails the current test when the package is not pinned.
std::string npm_package_dir(std::string_view name);

// Reads a whole file; fails the current test when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace quarnex_test
