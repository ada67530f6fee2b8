// Whether a request opens a conversation: no tool has been called yet and there is at
// most one non-system turn. Stages that would break a provider's prompt cache in the
// middle of a conversation only make such changes on the first turn.
//
// Pure and thread-safe; reads the body only.
#pragma once

#include "json/value.h"

namespace quarnex_core::stages::tool_definitions {

bool is_first_turn(const json::Value& body);

}  // namespace quarnex_core::stages::tool_definitions
