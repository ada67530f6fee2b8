/*
 * Holds the table of fenced-code languages and the lookup from a fence tag to one of them. Each
 * LangSpec is a namespace-scope constant that stores a tree-sitter grammar entry point, the node
 * kinds that mark functions and their bodies, a placeholder and two flags. TAGS maps each accepted
 * tag, aliases included, to one of these specs, and lang_for searches it. FENCE is defined here
 * with constinit, so it is constant-initialized before any dynamic initializer could use it.
 */
#include "stages/skeleton/code_language.h"

#include <string>
#include <utility>

#include "text/ascii_case.h"

extern "C" {
// Grammar entry points with C linkage, defined outside this file; the specs below store these
// function pointers without calling them.
const TSLanguage* tree_sitter_c();
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_cpp();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_kotlin();
const TSLanguage* tree_sitter_php_only();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_ruby();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_swift();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_zig();
}

namespace quarnex_core::stages::skeleton {

// (?s) lets the lazy group 3 span lines and stop at the first following three backticks, so
// adjacent fences stay separate matches; e.g. an opening line reading py, a space and title, then
// a line x=1, gives group 1 py, group 2 a space plus title, and group 3 x=1 with its newline.
constinit regex::LazyRegex FENCE(R"re((?s)```([A-Za-z0-9_+-]*)([ \t][^\r\n]*)?\r?\n(.*?)```)re");

namespace {

// Shared placeholder for brace languages; it carries its own braces because the skeleton replaces
// the body node from its start byte to its end byte.
constexpr std::string_view BRACES = "{ /* \u2026 */ }";

// name, grammar, function kinds, body kinds, placeholder, body by field, minify
const LangSpec RUST{"rust", tree_sitter_rust, {"function_item"}, {"block"}, BRACES, true, true};
const LangSpec JAVASCRIPT{"javascript",
                          tree_sitter_javascript,
                          {"function_declaration", "method_definition", "arrow_function", "function_expression",
                           "generator_function_declaration", "generator_function"},
                          {"statement_block"},
                          BRACES,
                          true,
                          true};
const LangSpec TYPESCRIPT{"typescript",
                          tree_sitter_typescript,
                          {"function_declaration", "method_definition", "arrow_function", "function_expression",
                           "generator_function_declaration"},
                          {"statement_block"},
                          BRACES,
                          true,
                          true};
const LangSpec TSX{"tsx",
                   tree_sitter_tsx,
                   {"function_declaration", "method_definition", "arrow_function", "function_expression",
                    "generator_function_declaration"},
                   {"statement_block"},
                   BRACES,
                   true,
                   true};
// Python keeps its layout (minify is false), and its placeholder is an expression statement, so a
// skeletonized function still has a body.
const LangSpec PYTHON{"python", tree_sitter_python, {"function_definition"}, {"block"}, "...", true, false};
const LangSpec GO{"go", tree_sitter_go, {"function_declaration", "method_declaration"}, {"block"}, BRACES, true, true};
const LangSpec JAVA{"java",
                    tree_sitter_java,
                    {"method_declaration", "constructor_declaration"},
                    {"block", "constructor_body"},
                    BRACES,
                    true,
                    true};
const LangSpec C{"c", tree_sitter_c, {"function_definition"}, {"compound_statement"}, BRACES, true, true};
const LangSpec CPP{"cpp", tree_sitter_cpp, {"function_definition"}, {"compound_statement"}, BRACES, true, true};
const LangSpec CSHARP{
    "c_sharp", tree_sitter_c_sharp, {"method_declaration", "constructor_declaration"}, {"block"}, BRACES, true, true};
// Kotlin sets body_by_field to false, so body_of takes the first direct child whose kind is
// function_body or block.
const LangSpec KOTLIN{"kotlin",
                      tree_sitter_kotlin,
                      {"function_declaration", "secondary_constructor"},
                      {"function_body", "block"},
                      BRACES,
                      false,
                      true};
const LangSpec SWIFT{
    "swift", tree_sitter_swift, {"function_declaration", "init_declaration"}, {"function_body"}, BRACES, true, true};
const LangSpec RUBY{"ruby", tree_sitter_ruby, {"method", "singleton_method"}, {"body_statement"}, "# \u2026", true,
                    true};
const LangSpec ZIG{"zig", tree_sitter_zig, {"function_declaration"}, {"block"}, "{}", true, true};
const LangSpec PHP{
    "php", tree_sitter_php_only, {"function_definition", "method_declaration"}, {"compound_statement"}, BRACES, true,
    true};

// Keys must be lowercase, because lang_for compares them with the lowercased tag; several keys
// alias one spec, and messages show the spec's own name.
const std::pair<std::string_view, const LangSpec*> TAGS[] = {
    {"rs", &RUST},
    {"rust", &RUST},
    {"js", &JAVASCRIPT},
    {"jsx", &JAVASCRIPT},
    {"mjs", &JAVASCRIPT},
    {"cjs", &JAVASCRIPT},
    {"javascript", &JAVASCRIPT},
    {"ts", &TYPESCRIPT},
    {"mts", &TYPESCRIPT},
    {"cts", &TYPESCRIPT},
    {"typescript", &TYPESCRIPT},
    {"tsx", &TSX},
    {"py", &PYTHON},
    {"python", &PYTHON},
    {"go", &GO},
    {"golang", &GO},
    {"java", &JAVA},
    {"c", &C},
    {"h", &C},
    {"cc", &CPP},
    {"cpp", &CPP},
    {"c++", &CPP},
    {"cxx", &CPP},
    {"hpp", &CPP},
    {"hxx", &CPP},
    {"cs", &CSHARP},
    {"c#", &CSHARP},
    {"csharp", &CSHARP},
    {"kt", &KOTLIN},
    {"kts", &KOTLIN},
    {"kotlin", &KOTLIN},
    {"swift", &SWIFT},
    {"rb", &RUBY},
    {"ruby", &RUBY},
    {"zig", &ZIG},
    {"php", &PHP},
};

}  // namespace

// Lowercases ASCII letters only and returns the first key equal to the result. An untagged fence
// gives an empty tag, which matches no key, so its block is left alone.
const LangSpec* lang_for(std::string_view tag) {
  const std::string lower = text::ascii_lower(tag);
  for (const auto& [name, spec] : TAGS) {
    if (name == lower) return spec;
  }
  return nullptr;
}

}  // namespace quarnex_core::stages::skeleton
