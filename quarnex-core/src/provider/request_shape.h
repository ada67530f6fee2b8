// The top-level members of a request body that stages and the driver read without
// knowing its API shape: the turn lists, the tool definitions, a tool's grouped
// function declarations and the system prompt member. Every lookup is total: nullptr
// when the body is not an object or the member is missing; the member is returned
// whatever its type, and callers check the type they need. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ir.h"
#include "json/value.h"

namespace quarnex_core::provider {

// The lists of turns of the three shapes: `messages` (Chat Completions, Anthropic),
// `input` (Responses) and `contents` (Google).
enum class TurnList : uint8_t { Messages, Input, Contents };

const json::Value* turn_list(const json::Value& body, TurnList list);

// The tool definitions array of a request: the top-level `tools` member.
const json::Value* tool_definitions(const json::Value& body);
json::Value* tool_definitions(json::Value& body);

// The function declarations a Google tool entry groups (`functionDeclarations`).
const json::Value* function_declarations(const json::Value& tool);
json::Value* function_declarations(json::Value& tool);

// The top-level system prompt member of an Anthropic body (`system`).
const json::Value* system_prompt(const json::Value& body);

// Whether a turn is written by the system: its role is the string "system".
bool is_system_turn(const json::Value& turn);

// The index of the `messages` entry a pointer lies in: "/messages/N/..." with N of 1 to
// 18 decimal digits.
std::optional<uint64_t> message_index(std::string_view pointer);

// Whether entry `index` of the `messages` array has the role string `role`.
bool message_role_is(const ir::Request& request, uint64_t index, std::string_view role);

}  // namespace quarnex_core::provider
