/*
 * Sums the token counts of a request's content strings, counting each distinct text once per cache
 * and reusing the caller's cache across calls, and separately counts the compact JSON of the tool
 * definitions.
 */
#include "pipeline/counting.h"

#include "json/pointer.h"
#include "json/print.h"
#include "provider/request_shape.h"

namespace quarnex_core::pipeline {

uint64_t count_content_cached(const ir::Request& request, const provider::Provider& adapter,
                              const tokenizer::TokenCounter& counter, TokenCache& cache) {
  uint64_t total = 0;
  for (const std::string& pointer : adapter.content_text_pointers(request)) {
    const json::Value* value = json::resolve(request.body, pointer);
    // Pointers that resolve to nothing or to a non-string are skipped.
    if (value == nullptr || !value->is_string()) continue;
    const std::string& text = value->as_string();
    auto it = cache.find(text);
    // Encodes only on a miss; a repeated text still adds its cached count each time.
    if (it == cache.end()) it = cache.emplace(text, counter.count(text)).first;
    total += it->second;
  }
  return total;
}

uint64_t count_tools(const ir::Request& request, const tokenizer::TokenCounter& counter) {
  const json::Value* tools = provider::tool_definitions(request.body);
  if (tools == nullptr) return 0;
  // The count is of the compact printing, not of the body's original spacing.
  return counter.count(json::to_compact(*tools));
}

}  // namespace quarnex_core::pipeline
