// The adapter for OpenAI request bodies in both of their shapes: Chat Completions
// (`messages`, tools under `function`) and Responses (`input`, `instructions`, flat
// tools). A body is in the Responses shape when it has `input` and no `messages`;
// otherwise it is Chat.
//
// Stateless: the one instance behind the factory is shared by every thread.
#pragma once

#include "provider/provider.h"

namespace quarnex_core::provider {

// The process-wide OpenAI adapter, built once; constant-initialised.
const Provider& openai_adapter();

}  // namespace quarnex_core::provider
