// Shape detection and the addressing helpers shared by the adapters and the stages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "ir.h"
#include "json/value.h"
#include "provider/provider.h"

namespace quarnex_core::provider {

inline constexpr std::string_view DETECT_FAILURE =
    "could not auto-detect provider from request shape; pass --provider openai|anthropic";

// The shape of a body the caller did not name, or the failure DETECT_FAILURE.
Result<quarnex_core::Provider> detect(const json::Value& body);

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

// Appends the text pointers of a `messages` array (Chat Completions and Anthropic).
void message_text_pointers(const json::Value& messages, std::vector<std::string>& out);

// Appends a pointer for every string inside `value`, depth first, in document order.
void string_leaf_pointers(const json::Value& value, std::string_view prefix,
                          std::vector<std::string>& out);

// Appends one stop sequence under `key` of an object.
void append_stop(json::Value& object, std::string_view key, std::string_view text);

// Drops the tools whose mask entry is false from the top-level `tools` array.
void retain_tools_array(ir::Request& request, const std::vector<bool>& keep);

// An unsigned decimal count: ASCII digits with one optional leading "+", not empty,
// no overflow of 64 bits. Used for turn indexes in pointers.
std::optional<uint64_t> parse_unsigned(std::string_view text);

// A token limit read from the body: a JSON number whose text reads as parse_unsigned
// (so 1e3, 10.0 and -5 give nothing); nothing for a missing value or another type.
std::optional<uint64_t> unsigned_count(const json::Value* value);

}  // namespace quarnex_core::provider
