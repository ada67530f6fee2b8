// Line and space helpers shared by the stages that work line by line.
//
// Lines end at "\n" or "\r\n" (the terminator is not part of the line); a final line
// terminator does not start an extra line, so "" has no lines and "a\n" has one.
// Trimming removes Unicode White_Space at both ends. Pure; the views borrow the text.
#pragma once

#include <string_view>
#include <vector>

namespace quarnex_core::stages::tools {

std::vector<std::string_view> split_lines(std::string_view text);

std::string_view trim_white_space(std::string_view text);

}  // namespace quarnex_core::stages::tools
