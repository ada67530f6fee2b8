// The two measures the driver takes of a request: content tokens (cached per call by
// exact text, so a string a stage left alone is never encoded twice) and tokens of
// the top-level `tools` member.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ir.h"
#include "provider/provider.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::pipeline {

// Text -> token count, owned by one driver call.
using TokenCache = std::unordered_map<std::string, uint64_t>;

// Sum over the adapter's content pointers of the token counts of their strings.
uint64_t count_content_cached(const ir::Request& request, const provider::Provider& adapter,
                              const tokenizer::TokenCounter& counter, TokenCache& cache);

// Tokens of the compact JSON of the body's `tools` member; 0 when there is none.
uint64_t count_tools(const ir::Request& request, const tokenizer::TokenCounter& counter);

}  // namespace quarnex_core::pipeline
