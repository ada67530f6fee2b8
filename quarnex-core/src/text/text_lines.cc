/*
 * Builds the line list from the header's for_each_line and trims Unicode White_Space from both
 * ends, decoding UTF-8 forwards at the start and stepping back over continuation bytes at the end.
 */
#include "text/text_lines.h"

#include <algorithm>

#include "text/char_class.h"
#include "text/utf8_reader.h"

namespace quarnex_core::text {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for_each_line(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const text::Decoded d = text::decode_at(text, begin);
    if (!text::is_white_space(d.code_point)) break;
    begin += d.length;
  }
  size_t end = text.size();
  while (end > begin) {
    // Find the start of the last character: at most three continuation bytes back.
    size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const text::Decoded d = text::decode_at(text, start);
    // The step back is only a guess, so when decoding from it does not end exactly at `end` (an
    // ill-formed tail), trimming stops instead of cutting into those bytes.
    if (start + d.length != end || !text::is_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quarnex_core::text
