// Reader for the Unicode Consortium's segmentation test files (WordBreakTest.txt,
// SentenceBreakTest.txt): each case is a UTF-8 string and the byte offsets of its
// expected boundaries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quarnex_test {

struct BreakCase {
  int line;
  std::string text;
  std::vector<size_t> boundaries;  // byte offsets, 0 and text.size() included
  std::string source;              // the case as written in the file
};

// Where Debian's unicode-data package installs the test files.
inline const char* const UNICODE_AUXILIARY_DIR = "/usr/share/unicode/auxiliary";

// The cases of the file; fails the current test when it cannot be read.
std::vector<BreakCase> read_break_cases(const std::string& path);

// The Unicode version a test file was written for, from its first line
// ("# WordBreakTest-15.0.0.txt" gives "15.0").
std::string break_file_version(const std::string& path);

}  // namespace quarnex_test
