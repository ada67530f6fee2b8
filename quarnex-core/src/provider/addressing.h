// Content addressing shared by the adapters and the stages: which turn a content
// pointer lies in, whether it lies in a tool's output, a tool call or a system text,
// and the pointer walks the adapters share. Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ir.h"
#include "json/value.h"

namespace quarnex_core::provider {

// Index of the turn (message, input item or content entry) a pointer lies in.
std::optional<uint64_t> turn_index(std::string_view pointer);

// Whether the pointer lies inside a tool's output: an Anthropic tool_result block, a
// Google functionResponse part, the content of an OpenAI Chat message whose role is
// "tool" or "function", or the output of a Responses function_call_output item.
bool is_tool_result_ptr(const ir::Request& request, std::string_view pointer);

// Whether the pointer lies inside the arguments of a tool call the model made: an
// OpenAI `tool_calls` entry or Responses `function_call` item, an Anthropic
// `tool_use` block, or a Google `functionCall` part. These record what was sent, so
// the stages that re-encode data leave them as they are.
bool is_tool_call_ptr(const ir::Request& request, std::string_view pointer);

// Whether the pointer lies in a system prompt or instruction field rather than in a
// turn: it starts with "/system" (Anthropic `system`, Google `systemInstruction` and
// `system_instruction`) or "/instructions" (Responses).
bool is_system_text_ptr(std::string_view pointer);

// Appends the text pointers of a `messages` array (Chat Completions and Anthropic).
void message_text_pointers(const json::Value& messages, std::vector<std::string>& out);

// Appends a pointer for every string inside `value`, depth first, in document order.
void string_leaf_pointers(const json::Value& value, std::string_view prefix, std::vector<std::string>& out);

// An unsigned decimal count: ASCII digits with one optional leading "+", not empty,
// no overflow of 64 bits. Used for turn indexes in pointers.
std::optional<uint64_t> parse_unsigned(std::string_view text);

// A token limit read from the body: a JSON number whose text reads as parse_unsigned
// (so 1e3, 10.0 and -5 give nothing); nothing for a missing value or another type.
std::optional<uint64_t> unsigned_count(const json::Value* value);

}  // namespace quarnex_core::provider
