// Whether a text is structured data (JSON, a delimited table, a key-value listing, or
// symbol-dense text) rather than prose: in structured text the position of a line
// carries meaning, so stages only merge adjacent repeats there. Pure.
#pragma once

#include <string_view>

namespace quarnex_core::text {

bool is_structured_segment(std::string_view text);

}  // namespace quarnex_core::text
