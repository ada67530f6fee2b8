/*
 * Adds a stop sequence to an object member in place, whatever form the member already has, so
 * callers can add sequences one at a time.
 */
#include "provider/stop_sequence.h"

#include <string>
#include <utility>

namespace quarnex_core::provider {

void append_stop(json::Value& object, std::string_view key, std::string_view text) {
  if (!object.is_object()) return;
  json::Value* stop = object.get(key);
  if (stop != nullptr && stop->is_string()) {
    json::Array both;
    // The existing string is moved in first, so it keeps its place ahead of the new text: "END"
    // plus "STOP" becomes ["END", "STOP"].
    both.emplace_back(std::move(stop->as_string()));
    both.emplace_back(text);
    *stop = json::Value(std::move(both));
  } else if (stop != nullptr && stop->is_array()) {
    stop->as_array().emplace_back(text);
  } else {
    // Covers a missing member and one of any other type, such as a number or null, which is
    // overwritten.
    json::Array one;
    one.emplace_back(text);
    object.as_object().set(std::string(key), json::Value(std::move(one)));
  }
}

}  // namespace quarnex_core::provider
