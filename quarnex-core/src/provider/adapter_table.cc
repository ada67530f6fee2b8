// The process-wide adapter table: one immutable, stateless instance per shape,
// indexed by the shape's value. Constant-initialised, so safe from any thread at any
// time, including during static initialisation of other units.
#include "provider/anthropic.h"
#include "provider/google.h"
#include "provider/openai.h"

namespace quarnex_core::provider {
namespace {

const OpenAiProvider OPENAI;
const AnthropicProvider ANTHROPIC;
const GoogleProvider GOOGLE;

}  // namespace

const Provider& adapter_for(quarnex_core::Provider kind) {
  switch (kind) {
    case quarnex_core::Provider::OpenAi: return OPENAI;
    case quarnex_core::Provider::Anthropic: return ANTHROPIC;
    case quarnex_core::Provider::Google: return GOOGLE;
  }
  return OPENAI;
}

}  // namespace quarnex_core::provider
