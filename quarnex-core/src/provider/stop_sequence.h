// Adding one stop sequence to the member that lists them, whichever form it has.
#pragma once

#include <string_view>

#include "json/value.h"

namespace quarnex_core::provider {

// Appends one stop sequence under `key` of an object: a string becomes a list of it
// and the text, a list grows, anything else is replaced by a list of the text.
void append_stop(json::Value& object, std::string_view key, std::string_view text);

}  // namespace quarnex_core::provider
