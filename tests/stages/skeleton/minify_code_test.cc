/*
 * Checks minify_code with a table of tagged snippets and with one large input. Leading indentation
 * and whitespace-only lines are expected to vanish. Line breaks, trailing spaces and any line
 * holding a string literal keep their bytes. Python, code that does not parse, and empty input are
 * expected back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "stages/skeleton/code_language.h"
#include "stages/skeleton/minify_code.h"

namespace quarnex_core::stages::skeleton {
namespace {

TEST(MinifyCode, IndentationAndBlankLinesGoStringsStay) {
  struct Case {
    const char* name;
    const char* tag;
    std::string code;
    std::string want;
  };
  // In the Go case the return line keeps its tab because a string sits on it, while x := 1 is
  // flushed left; in the template case every line from the opening backtick to the closing one
  // keeps its indentation.
  const Case cases[] = {
      {"flush left, line breaks kept", "js",
       "    function f(a) {\n        const b = a + 1\n\n        return b\n    }\n",
       "function f(a) {\nconst b = a + 1\nreturn b\n}\n"},
      {"multi-line template string kept byte for byte", "js",
       "function f() {\n    const t = `\n        first\n    second`;\n    return t;\n}\n",
       "function f() {\n    const t = `\n        first\n    second`;\nreturn t;\n}\n"},
      {"line sharing a line with a string", "go", "package p\n\nfunc f() string {\n\tx := 1\n\treturn \"  a  \"\n}\n",
       "package p\nfunc f() string {\nx := 1\n\treturn \"  a  \"\n}\n"},
      {"spaces-and-tab line removed, trailing spaces kept", "c", "int x;   \n  \t\n  int y;\n", "int x;   \nint y;\n"},
      {"final line without newline", "rs", "fn f() {\n    g()\n    }", "fn f() {\ng()\n}"},
      {"ruby heredoc", "rb", "def f\n  <<~EOS\n    body\n  EOS\nend\n", "def f\n  <<~EOS\n    body\n  EOS\nend\n"},
      {"crlf lines", "c", "int f() {\r\n   return 1;\r\n   \r\n}\r\n", "int f() {\r\nreturn 1;\r\n}\r\n"},
      {"python is not minified", "py", "def f():\n    return 1\n\n\nx = 2\n", "def f():\n    return 1\n\n\nx = 2\n"},
      {"code that does not parse", "js", "    function (( {\n        oops\n", "    function (( {\n        oops\n"},
      {"empty code", "js", "", ""},
  };
  // lang_for's result is dereferenced directly, so every tag in the table must be one it knows.
  for (const Case& c : cases) EXPECT_EQ(minify_code(c.code, *lang_for(c.tag)), c.want) << c.name;
}

TEST(MinifyCode, EveryLineHoldingAStringKeepsItsIndentation) {
  std::string code = "const a = [\n";
  // Each of the 1000 lines holds a string literal, so nothing may be stripped and the output must
  // equal the input byte for byte.
  for (int i = 0; i < 1000; ++i) code += "    \"s\",\n";
  code += "];\n";
  const std::string out = minify_code(code, *lang_for("js"));
  EXPECT_EQ(out, code);
}

}  // namespace
}  // namespace quarnex_core::stages::skeleton
