// Keeping a subset of the tool definitions of a request whose top-level `tools` array
// holds one tool per element (Chat Completions, Responses and Anthropic).
#pragma once

#include <vector>

#include "ir.h"

namespace quarnex_core::provider {

// Drops the tools whose mask entry is false from the top-level `tools` array; tools
// beyond the mask stay.
void retain_tools_array(ir::Request& request, const std::vector<bool>& keep);

}  // namespace quarnex_core::provider
