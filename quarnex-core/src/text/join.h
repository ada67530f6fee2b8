// Joining of texts, shared by the passes that work line by line (splitting into lines
// is text/lines.h). Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

// The parts joined with `separator` between each two.
template <typename Part>
std::string join(const std::vector<Part>& parts, std::string_view separator) {
  size_t size = 0;
  for (const Part& part : parts) size += std::string_view(part).size() + separator.size();
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += std::string_view(parts[i]);
  }
  return out;
}

}  // namespace quarnex_core::text
