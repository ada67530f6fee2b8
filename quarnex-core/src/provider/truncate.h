// Description shortening: cuts a tool description, in place, to about `max_chars`
// characters (Unicode scalar values) by keeping its lead unit and the units that
// look most like they carry names and code, in text order, with every gap marked.
#pragma once

#include <cstdint>
#include <string>

namespace quarnex_core::provider {

void truncate_chars(std::string& text, uint64_t max_chars);

}  // namespace quarnex_core::provider
