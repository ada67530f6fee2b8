/*
 * Finds the prompt-cache markers a body already carries and answers which content pointers lie
 * before them. has_cache_control searches any value for a cache_control key. frozen_prefix calls
 * it once per request to record whether the system prompt is marked and which message is the last
 * marked one. covers then tests pointers against that record without reading the body again.
 */
#include "provider/frozen_prefix.h"

#include <string>
#include <vector>

#include "json/pointer.h"
#include "provider/adapter_support.h"
#include "provider/addressing.h"

namespace quarnex_core::provider {

// Only objects and arrays are pushed, and the search stops at the first cache_control key found at
// any depth.
bool has_cache_control(const json::Value& value) {
  // An explicit stack: request bodies built by stages are not bound by the parser's
  // nesting limit.
  std::vector<const json::Value*> pending{&value};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    if (v->is_object()) {
      for (const json::Member& m : v->as_object()) {
        if (m.key == "cache_control") return true;
        if (m.value.is_object() || m.value.is_array()) pending.push_back(&m.value);
      }
    } else if (v->is_array()) {
      for (const json::Value& element : v->as_array()) {
        if (element.is_object() || element.is_array()) pending.push_back(&element);
      }
    }
  }
  return false;
}

FrozenPrefix frozen_prefix(const ir::Request& request) {
  FrozenPrefix prefix;
  const json::Object* body = support::body_object(request);
  if (body == nullptr) return prefix;
  const json::Value* system = body->find("system");
  prefix.system = system != nullptr && has_cache_control(*system);
  if (const json::Value* messages = body->find("messages"); messages && messages->is_array()) {
    const json::Array& list = messages->as_array();
    // Scans from the end, so the first hit is the last marked message; the post-decrement
    // condition also ends at once on an empty array.
    for (size_t i = list.size(); i-- > 0;) {
      if (has_cache_control(list[i])) {
        prefix.last_message = i;
        break;
      }
    }
  }
  return prefix;
}

bool FrozenPrefix::covers(std::string_view pointer) const {
  if (!system && !last_message) return false;
  json::PointerTokens reader(pointer);
  std::string first;
  if (!reader.next(first)) return false;
  if (first == "system") return system;
  // A pointer to the messages array itself has no further tokens and is not covered; e.g. with
  // last_message 2, /messages/1/content is covered and /messages/3/content is not.
  if (first != "messages" || !last_message || reader.rest().empty()) return false;
  const std::optional<uint64_t> index = turn_index(pointer);
  return index && *index <= *last_message;
}

std::optional<uint64_t> newest_frozen_message(const ir::Request& request) {
  const json::Value* messages = request.body.get("messages");
  if (messages == nullptr || !messages->is_array() || messages->as_array().empty()) return std::nullopt;
  const json::Array& list = messages->as_array();
  if (!has_cache_control(list.back())) return std::nullopt;
  // Steps back over trailing system-role messages but never below index 0; e.g. with five messages
  // where 3 and 4 have role system, the result is 2.
  size_t i = list.size() - 1;
  while (i > 0 && support::string_is(list[i], "role", "system")) --i;
  return i;
}

bool in_message(std::string_view pointer, uint64_t index) {
  json::PointerTokens reader(pointer);
  std::string token;
  if (!reader.next(token) || token != "messages") return false;
  // Compares the token with the decimal text of index, so a token such as "03" does not match 3;
  // the pointer must also go deeper than the message itself.
  if (!reader.next(token) || token != std::to_string(index)) return false;
  return !reader.rest().empty();
}

}  // namespace quarnex_core::provider
