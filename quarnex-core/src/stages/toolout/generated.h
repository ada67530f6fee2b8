// Recognition of generated files in tool outputs: lock files (npm, yarn, Cargo,
// pnpm), minified code and long Base64 payloads, which a model gains nothing from
// reading line by line. Pure; the patterns are compiled once per process and shared
// read-only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::stages::toolout::generated {

// Whether the text (with its lines) is a generated file.
bool is_generated(std::string_view text, const std::vector<std::string_view>& lines);

// "[generated file elided: N lines, ~C chars]".
std::string summary(std::string_view text, size_t line_count);

}  // namespace quarnex_core::stages::toolout::generated
