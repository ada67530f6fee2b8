/*
 * Copies a variable's value into a string and returns it only when it is valid UTF-8, so invalid
 * values count as unset.
 */
#include "config/environment.h"

#include <cstdlib>

#include "text/utf8.h"

namespace quarnex_core::config {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace quarnex_core::config
