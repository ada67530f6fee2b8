// Parsing the role strings of the three API shapes into a Role.
#include "provider/provider.h"

namespace quarnex_core::provider {

Role Role::from_str(std::string_view text) {
  if (text == "system" || text == "developer") return System;
  if (text == "assistant" || text == "model") return Assistant;
  if (text == "tool" || text == "function") return Tool;
  return User;
}

}  // namespace quarnex_core::provider
