// Reading environment variables the way the configuration needs them: a variable
// counts only when it is set and its value is valid UTF-8.
//
// Reads the process environment on every call (nothing is cached); safe to call from
// several threads as long as no thread changes the environment at the same time.
#pragma once

#include <optional>
#include <string>

namespace quarnex_core::config {

// The value of `name` when it is set and valid UTF-8; nullopt otherwise.
std::optional<std::string> env_text(const char* name);

}  // namespace quarnex_core::config
