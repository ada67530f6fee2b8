// Detection reads top-level keys in a fixed order: any Google key decides first, then
// any Anthropic key, then the OpenAI Responses and Chat Completions markers, and last
// the roles only OpenAI writes.
#include "provider/detect.h"

#include <string>

#include "provider/adapter_support.h"

namespace quarnex_core::provider {

using support::string_is;

Result<quarnex_core::Provider> detect(const json::Value& body) {
  if (!body.is_object()) return Error(std::string(DETECT_FAILURE));
  const json::Object& o = body.as_object();
  for (std::string_view key :
       {"contents", "systemInstruction", "system_instruction", "generationConfig", "generation_config"}) {
    if (o.contains(key)) return quarnex_core::Provider::Google;
  }
  for (std::string_view key : {"system", "stop_sequences", "anthropic_version"}) {
    if (o.contains(key)) return quarnex_core::Provider::Anthropic;
  }
  if (o.contains("input") && (o.contains("instructions") || o.contains("max_output_tokens"))) {
    return quarnex_core::Provider::OpenAi;
  }
  if (o.contains("max_completion_tokens") || o.contains("response_format")) {
    return quarnex_core::Provider::OpenAi;
  }
  if (const json::Value* messages = o.find("messages"); messages && messages->is_array()) {
    for (const json::Value& m : messages->as_array()) {
      if (m.is_object() && (string_is(m, "role", "system") || string_is(m, "role", "developer"))) {
        return quarnex_core::Provider::OpenAi;
      }
    }
  }
  // No other shape has a "developer" role, in Chat Completions messages or in
  // Responses input items.
  if (const json::Value* input = o.find("input"); input && input->is_array()) {
    for (const json::Value& m : input->as_array()) {
      if (m.is_object() && string_is(m, "role", "developer")) return quarnex_core::Provider::OpenAi;
    }
  }
  return Error(std::string(DETECT_FAILURE));
}

}  // namespace quarnex_core::provider
