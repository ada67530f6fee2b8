// The minify-code stage ("minify-code"): removes indentation and blank lines from the
// code in Markdown code fences, except on lines that hold part of a string literal or
// heredoc, where whitespace is content. Languages whose layout is syntax (Python) are
// left as they are.
//
// The stage has no settings and keeps nothing between calls; any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gate.h"
#include "stages/skeleton/code_language.h"

namespace quarnex_core::stages::skeleton {

std::unique_ptr<gate::Transform> make_minify_code_stage();

// The minified code; the code unchanged when the language may not be minified or the
// code cannot be parsed.
std::string minify_code(std::string_view code, const LangSpec& spec);

}  // namespace quarnex_core::stages::skeleton
