// is_first_turn (see first_turn.h). The turn lists of the three API shapes are
// `messages` (Chat Completions, Anthropic), `input` (Responses) and `contents`
// (Google); tool calls already made show up as Responses "function_call" items,
// Chat Completions "tool_calls", Anthropic "tool_use" blocks and Google "functionCall"
// parts.
#include "stages/tool_definitions/first_turn.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "provider/request_shape.h"

namespace quarnex_core::stages::tool_definitions {
namespace {

bool is_string_equal(const json::Value* v, std::string_view want) {
  return v != nullptr && v->is_string() && v->as_string() == want;
}

bool is_string(const json::Value* v) { return v != nullptr && v->is_string(); }

bool is_instruction_turn(const json::Value& turn) {
  const json::Value* role = turn.get("role");
  return is_string_equal(role, "system") || is_string_equal(role, "developer");
}

// Whether any element of the turn list records a tool call by name.
bool has_tool_call(const json::Array& turns) {
  for (const json::Value& turn : turns) {
    if (!turn.is_object()) continue;
    if (is_string_equal(turn.get("type"), "function_call") && is_string(turn.get("name"))) {
      return true;
    }
    if (const json::Value* calls = turn.get("tool_calls"); calls && calls->is_array()) {
      for (const json::Value& call : calls->as_array()) {
        const json::Value* function = call.get("function");
        if (function != nullptr && is_string(function->get("name"))) return true;
      }
    }
    if (const json::Value* content = turn.get("content"); content && content->is_array()) {
      for (const json::Value& block : content->as_array()) {
        if (is_string_equal(block.get("type"), "tool_use") && is_string(block.get("name"))) {
          return true;
        }
      }
    }
    if (const json::Value* parts = turn.get("parts"); parts && parts->is_array()) {
      for (const json::Value& part : parts->as_array()) {
        const json::Value* call = part.get("functionCall");
        if (call != nullptr && is_string(call->get("name"))) return true;
      }
    }
  }
  return false;
}

}  // namespace

bool is_first_turn(const json::Value& body) {
  if (!body.is_object()) return true;

  // Tool calls: the first of the three lists that is present at all.
  using provider::TurnList;
  for (TurnList key : {TurnList::Messages, TurnList::Contents, TurnList::Input}) {
    const json::Value* list = provider::turn_list(body, key);
    if (list == nullptr) continue;
    if (list->is_array() && has_tool_call(list->as_array())) return false;
    break;
  }

  // Turn count: the longest of the lists, not counting system turns ("developer" is
  // the OpenAI name of the same role).
  bool any_list = false;
  size_t turns = 0;
  for (TurnList key : {TurnList::Messages, TurnList::Input, TurnList::Contents}) {
    const json::Value* list = provider::turn_list(body, key);
    if (list == nullptr || !list->is_array()) continue;
    any_list = true;
    const auto count =
        static_cast<size_t>(std::count_if(list->as_array().begin(), list->as_array().end(),
                                          [](const json::Value& turn) { return !is_instruction_turn(turn); }));
    turns = std::max(turns, count);
  }
  if (!any_list) return true;
  return turns < 2;
}

}  // namespace quarnex_core::stages::tool_definitions
