// The adapter for Google generate-content request bodies: `contents` of role/parts
// entries, a system instruction and a generation config in camelCase or snake_case
// spelling, and `tools` whose entries hold `functionDeclarations` (seen flattened, one
// descriptor per declaration).
//
// Stateless: the one instance behind the factory is shared by every thread.
#pragma once

#include "provider/provider.h"

namespace quarnex_core::provider {

// The process-wide Google adapter, built once; constant-initialised.
const Provider& google_adapter();

}  // namespace quarnex_core::provider
