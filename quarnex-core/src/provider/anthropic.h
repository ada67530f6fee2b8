// The adapter for Anthropic Messages request bodies: a top-level `system` (string or
// text blocks), `messages` of strings or typed blocks, a flat `tools` array, and
// prompt-cache breakpoints written as `cache_control` markers.
//
// Stateless: the one instance behind the factory is shared by every thread.
#pragma once

#include "provider/provider.h"

namespace quarnex_core::provider {

// The process-wide Anthropic adapter, built once; constant-initialised.
const Provider& anthropic_adapter();

}  // namespace quarnex_core::provider
