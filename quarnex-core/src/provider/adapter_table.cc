// The process-wide adapter table: one immutable, stateless instance per shape, each
// constant-initialised behind its factory, so safe from any thread at any time,
// including during static initialisation of other units.
#include "provider/anthropic.h"
#include "provider/google.h"
#include "provider/openai.h"

namespace quarnex_core::provider {

const Provider& adapter_for(quarnex_core::Provider kind) {
  switch (kind) {
    case quarnex_core::Provider::OpenAi:
      return openai_adapter();
    case quarnex_core::Provider::Anthropic:
      return anthropic_adapter();
    case quarnex_core::Provider::Google:
      return google_adapter();
  }
  return openai_adapter();
}

}  // namespace quarnex_core::provider
