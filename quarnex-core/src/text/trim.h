// Trimming of Unicode White_Space at the ends of a text.
//
// A byte outside any well-formed UTF-8 sequence reads as U+FFFD, which is not white
// space, so it stops the trim and is kept. Pure; the views borrow the text.
#pragma once

#include <string_view>

namespace quarnex_core::text {

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);  // both ends

}  // namespace quarnex_core::text
