// The length of a text in Unicode scalar values, the unit the retrieve stage measures
// segments and sentences in. An ill-formed sequence counts as one character (U+FFFD
// over its maximal subpart). Header-only and pure.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/utf8_reader.h"

namespace quarnex_core::stages::retrieve {

inline size_t char_length(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); pos += text::decode_at(text, pos).length) ++n;
  return n;
}

}  // namespace quarnex_core::stages::retrieve
