// The languages of fenced code that the code stages understand, and the fence pattern.
//
// `lang_for` maps a fence tag (ASCII letters in any case) to the language's
// specification: its tree-sitter grammar, which node kinds are functions and function
// bodies, the placeholder that stands for a removed body, how the body is found and
// whether the code may be minified. `FENCE` is the Markdown code-fence pattern shared
// by the skeleton and minify-code stages. Both are process-wide, immutable and safe
// to use from any thread.
#pragma once

#include <initializer_list>
#include <string_view>

#include "stages/regex/regex.h"

struct TSLanguage;

namespace quarnex_core::stages::skeleton {

struct LangSpec {
  std::string_view name;           // the grammar's name, for messages and tests
  const TSLanguage* (*grammar)();  // the tree-sitter grammar
  std::initializer_list<std::string_view> fn_kinds;
  std::initializer_list<std::string_view> body_kinds;
  std::string_view placeholder;  // stands for a removed body
  bool body_by_field;            // the body is the child in field "body"; else the first body-kind child
  bool minify;                   // whether indentation and blank lines may be removed
};

// The language a fence tag names, or null when it names no known language.
const LangSpec* lang_for(std::string_view tag);

// A Markdown code fence: group 1 the language tag, group 2 the rest of the opening
// line (starting with a space or tab; absent when there is none), group 3 the code up
// to the first closing fence.
extern constinit regex::LazyRegex FENCE;

}  // namespace quarnex_core::stages::skeleton
