/*
 * Parses the Unicode break-test format into cases, and reads the Unicode version from a file's
 * header line. Text is rebuilt as UTF-8 while each boundary marker records the byte length reached
 * so far, so every offset is a byte position and not a code-point index.
 */
#include "break_test_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/paths.h"
#include "text/utf8.h"

namespace quarnex_test {
namespace {}  // namespace

std::vector<BreakCase> read_break_cases(const std::string& path) {
  std::istringstream in(read_file(path));
  std::vector<BreakCase> cases;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Everything from '#' on is comment. A blank or comment-only line yields no tokens and,
    // through any, no case, but it still advances the line number reported in BreakCase.
    const std::string data = line.substr(0, line.find('#'));
    std::istringstream tokens(data);
    std::string token;
    BreakCase c{number, {}, {}, data};
    bool any = false;
    while (tokens >> token) {
      any = true;
      if (token == "\xC3\xB7") {  // ÷
        c.boundaries.push_back(c.text.size());
      } else if (token != "\xC3\x97") {  // not ×: a code point
        // stoul reads the token as hexadecimal; a token that is not hex makes it throw, which ends
        // the test with an exception.
        quarnex_core::text::append_utf8(c.text, static_cast<uint32_t>(std::stoul(token, nullptr, 16)));
      }
    }
    if (any) cases.push_back(std::move(c));
  }
  return cases;
}

std::string break_file_version(const std::string& path) {
  std::istringstream in(read_file(path));
  std::string first;
  std::getline(in, first);
  const size_t dash = first.find('-');
  if (dash == std::string::npos) return {};
  const size_t second_dot = first.find('.', first.find('.', dash) + 1);
  return first.substr(dash + 1, second_dot - dash - 1);
}

}  // namespace quarnex_test
