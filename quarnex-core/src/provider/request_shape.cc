/*
 * Resolves the request members declared in the header by plain lookups on the body, and maps JSON
 * Pointers back to `messages` entries. list_key names the member for each TurnList. message_index
 * reads the first two pointer tokens and parses the second as a decimal index. message_role_is
 * builds the pointer to that entry's role and compares the string.
 */
#include "provider/request_shape.h"

#include <string>

#include "json/pointer.h"
#include "provider/adapter_support.h"

namespace quarnex_core::provider {
namespace {

std::string_view list_key(TurnList list) {
  switch (list) {
    case TurnList::Messages:
      return "messages";
    case TurnList::Input:
      return "input";
    case TurnList::Contents:
      return "contents";
  }
  // Reached only when `list` holds a value outside the three enumerators; such a value falls back
  // to the Chat list.
  return "messages";
}

}  // namespace

const json::Value* turn_list(const json::Value& body, TurnList list) { return body.get(list_key(list)); }

const json::Value* tool_definitions(const json::Value& body) { return body.get("tools"); }
json::Value* tool_definitions(json::Value& body) { return body.get("tools"); }

const json::Value* function_declarations(const json::Value& tool) { return tool.get("functionDeclarations"); }
json::Value* function_declarations(json::Value& tool) { return tool.get("functionDeclarations"); }

const json::Value* system_prompt(const json::Value& body) { return body.get("system"); }

bool is_system_turn(const json::Value& turn) { return support::string_is(turn, "role", "system"); }

std::optional<uint64_t> message_index(std::string_view pointer) {
  json::PointerTokens reader(pointer);
  std::string token;
  if (!reader.next(token) || token != "messages") return std::nullopt;
  // At most 18 digits keeps n within uint64_t, since 10^18 - 1 fits. For example,
  // "/messages/12/content" gives 12, "/messages/-" and "/input/0" give nullopt, and leading zeros
  // parse, so "007" gives 7.
  if (!reader.next(token) || token.empty() || token.size() > 18) return std::nullopt;
  uint64_t n = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

bool message_role_is(const ir::Request& request, uint64_t index, std::string_view role) {
  std::string pointer = "/messages";
  json::append_index(pointer, index);
  pointer += "/role";
  // A missing entry, a missing role or a non-string role all give false rather than an error.
  const json::Value* v = json::resolve(request.body, pointer);
  return v != nullptr && v->is_string() && v->as_string() == role;
}

}  // namespace quarnex_core::provider
