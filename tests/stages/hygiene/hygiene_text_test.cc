/*
 * Tests each hygiene text helper on its own: base64 scrubbing with its 200-character threshold,
 * and Unicode normalisation including ill-formed UTF-8. Significant-figure rounding is applied to
 * parsed JSON values and printed in shortest round-trip form. JSON minification is covered as a
 * whole string, inside ```json fences, and inline in prose under a scan budget.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/parse.h"
#include "json/print.h"
#include "stages/hygiene/stage.h"
#include "text/shortest_double.h"
#include "text/utf8.h"

namespace quarnex_core::stages::hygiene {
namespace {

// Builds n characters cycling through the 64-symbol base64 alphabet, so runs of any length hold
// letters, digits, "+" and "/" but no padding.
std::string b64(size_t n) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[i % alphabet.size()];
  return s;
}

TEST(HygieneBase64, Table) {
  struct Case {
    std::string name, input, want;
  };
  // Runs of 200 or more characters are replaced, and trailing "=" padding counts toward the run. A
  // data URI becomes one marker covering its prefix too. "data:text/plain;base64," is 23
  // characters, plus 300 symbols and one "=", giving 324.
  const Case cases[] = {
      {"data URI, short payload", "see data:image/png;base64,AAAA", "see [base64 elided: 26 chars]"},
      {"199-character run stays", "x " + b64(199) + " y", "x " + b64(199) + " y"},
      {"200-character run goes", "x " + b64(200) + " y", "x [base64 elided: 200 chars] y"},
      {"padding belongs to the run", b64(200) + "==", "[base64 elided: 202 chars]"},
      {"long data URI is one marker", "data:text/plain;base64," + b64(300) + "=",
       "[base64 elided: " + std::to_string(23 + 301) + " chars]"},
      {"two runs", b64(250) + " " + b64(210), "[base64 elided: 250 chars] [base64 elided: 210 chars]"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrub_base64_text(c.input), c.want) << c.name;
}

TEST(HygieneUnicode, Table) {
  struct Case {
    const char* name;
    const char* input;
    const char* want;
  };
  // The no-break space and the figure, thin, hair and narrow spaces become ASCII spaces. Invisible
  // characters are removed, except ZWJ and ZWNJ, which are kept. Runs of spaces and line breaks
  // are not collapsed.
  const Case cases[] = {
      {"no-break space", "a\u00a0b", "a b"},
      {"zero-width space, soft hyphen, joiner, BOM", "\ufeffa\u200bb\u00adc\u2060d", "abcd"},
      {"figure, thin, hair, narrow spaces", "1\u20072\u20093\u200a4\u202f5", "1 2 3 4 5"},
      {"ligature under NFKC", "\ufb01le", "file"},
      {"fullwidth under NFKC", "\uff21\uff11", "A1"},
      {"ZWJ and ZWNJ stay", "a\u200cb\u200dc", "a\u200cb\u200dc"},
      {"runs of spaces and line breaks stay", "a  \n\n b", "a  \n\n b"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_text(c.input), c.want) << c.name;
}

TEST(HygieneUnicode, IllFormedInputComesOutWellFormed) {
  // 0xff is never valid UTF-8, and "\xe2\x80" and the final "\xc3" are cut-off sequences.
  // "\xc2\xa0" is a real no-break space, which becomes the space before "b".
  const std::string bad(
      "a\xff\xc2\xa0"
      "b\xe2\x80\xc3");
  const std::string out = normalize_text(bad);
  EXPECT_TRUE(text::is_valid_utf8(out)) << out;
  EXPECT_NE(out.find("a"), std::string::npos);
  EXPECT_NE(out.find(" b"), std::string::npos);
}

TEST(HygieneNumbers, QuantizeTable) {
  struct Case {
    const char* name;
    const char* input;
    uint32_t sig_figs;
    const char* want;
  };
  // Rounding keeps the given number of significant figures and halves away from zero, so 2.5
  // becomes 3.0 and 0.125 becomes 0.1. Integers are never touched, even ones too big for a double.
  // Zero figures only reprints a number in shortest form. The printed form can be longer, as 1e5
  // becomes "100000.0". 1e400 overflows a double and keeps its text. Strings like "1.234" are not
  // numbers and stay.
  const Case cases[] = {
      {"three figures", "3.14159", 3, "3.14"},
      {"zero figures rewrites shortest", "1.50", 0, "1.5"},
      {"two figures, large", "123.456", 2, "120.0"},
      {"two figures, small", "0.0012345", 2, "0.0012"},
      {"halves away from zero", "[2.5,-2.5,0.125]", 1, "[3.0,-3.0,0.1]"},
      {"integers never change", "[10,-7,12345678901234567890123]", 1, "[10,-7,12345678901234567890123]"},
      {"exponent may come back longer", "1e5", 3, "100000.0"},
      {"large exponent", "1.23456e20", 2, "1.2e20"},
      {"tiny exponent", "1.5e-7", 5, "1.5e-7"},
      {"zero", "0.000", 3, "0.0"},
      {"negative zero", "-0.0", 3, "-0.0"},
      {"overflow stays", "1e400", 3, "1e400"},
      {"nested in objects", "{\"a\":[1.234,{\"b\":9.876}],\"c\":\"1.234\"}", 2,
       "{\"a\":[1.2,{\"b\":9.9}],\"c\":\"1.234\"}"},
      {"subnormal stays finite", "5e-324", 3, "5e-324"},
  };
  for (const Case& c : cases) {
    Result<json::Value> v = json::parse(c.input);
    ASSERT_TRUE(v.ok()) << c.name;
    quantize_value(*v, c.sig_figs);
    EXPECT_EQ(json::to_compact(*v), c.want) << c.name;
  }
}

// Values up to 1e15 print as plain decimals, and 1e16 switches to exponent form. 1e-5 stays plain
// while 1.5e-7 uses an exponent. Integral values gain ".0", and infinity gives no result.
TEST(HygieneNumbers, ShortestDoubleFormat) {
  struct Case {
    double x;
    const char* want;
  };
  const Case cases[] = {{1.5, "1.5"},
                        {120.0, "120.0"},
                        {0.0012, "0.0012"},
                        {1e15, "1000000000000000.0"},
                        {1e16, "1e16"},
                        {1.5e-7, "1.5e-7"},
                        {1e-5, "0.00001"},
                        {-2.25, "-2.25"},
                        {0.1 + 0.2, "0.30000000000000004"},
                        {1.7976931348623157e308, "1.7976931348623157e308"}};
  for (const Case& c : cases) EXPECT_EQ(text::shortest_double(c.x), c.want) << c.want;
  EXPECT_FALSE(text::shortest_double(1.0 / 0.0));
}

TEST(HygieneJson, MinifyJsonStr) {
  // Leading and trailing whitespace, including a no-break space, is dropped. There is no result
  // when the output would not be shorter, or when the text is invalid or empty.
  EXPECT_EQ(minify_json_str("{ \"a\" : 1 }"), "{\"a\":1}");
  EXPECT_EQ(minify_json_str("\n [1, 2]\u00a0"), "[1,2]");
  EXPECT_FALSE(minify_json_str("{\"a\":1}"));    // already compact: not shorter
  EXPECT_FALSE(minify_json_str("{\"a\": 1,}"));  // invalid
  EXPECT_FALSE(minify_json_str(""));
}

TEST(HygieneJson, Fences) {
  struct Case {
    const char* name;
    const char* input;
    const char* want;
  };
  // The opening line's info after the language word is dropped, and "JSON" is lowered to "json".
  // CRLF after the opening becomes "\n". Each fence ends at the first following ```, so two fences
  // are minified separately. Invalid, already-compact and "jsonc" bodies stay as written.
  const Case cases[] = {
      {"spaced object, title dropped, word lowered", "x\n```JSON title\n{ \"a\" : [1, 2] }\n```\ny",
       "x\n```json\n{\"a\":[1,2]}\n```\ny"},
      {"CRLF opening line", "```json\r\n[ 1 ]\r\n```", "```json\n[1]\n```"},
      {"invalid body stays", "```json\n{ a: 1 }\n```", "```json\n{ a: 1 }\n```"},
      {"compact body stays byte for byte", "```json\n{\"a\":1}```", "```json\n{\"a\":1}```"},
      {"jsonc is another language", "```jsonc\n{ \"a\": 1 }\n```", "```jsonc\n{ \"a\": 1 }\n```"},
      {"two fences, lazy bodies", "```json\n[1, 2]\n```\n```json\n[3, 4]\n```",
       "```json\n[1,2]\n```\n```json\n[3,4]\n```"},
  };
  for (const Case& c : cases) EXPECT_EQ(minify_json_fences(c.input), c.want) << c.name;
}

TEST(HygieneJson, InlineScan) {
  struct Case {
    std::string name, input, want;
  };
  // 0x40001 is 262,145 characters. The unmatched `{"` before them fails as a candidate, but that
  // does not stop the later {"a": 1} from being minified.
  const std::string far(0x40001, 'x');
  // A candidate opened by any bracket closes at any bracket, so "[1, 2}" is tried and fails.
  // Brackets inside JSON strings are not counted. When an outer candidate fails, the inner "[1,
  // 2]" is still minified.
  const Case cases[] = {
      {"object in prose", "result: { \"a\": 1 } done", "result: {\"a\":1} done"},
      {"braces around a word stay", "use {braces} here", "use {braces} here"},
      {"code fences are skipped", "```\n[1, 2]\n```", "```\n[1, 2]\n```"},
      {"unclosed fence skips the rest", "a ```\n[1, 2]", "a ```\n[1, 2]"},
      {"array of arrays", "m = [ [1, 2], [3] ];", "m = [[1,2],[3]];"},
      {"brackets of any kind close", "x [1, 2} y", "x [1, 2} y"},
      {"brackets inside strings do not count", "v {\"k\": \"]}\" } w", "v {\"k\":\"]}\"} w"},
      {"candidate failing inside a larger one", "[a [1, 2]", "[a [1,2]"},
      {"unmatched brace far from a later candidate", "{\"" + far + " {\"a\": 1}", "{\"" + far + " {\"a\":1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(minify_inline_json(c.input), c.want) << c.name;
}

TEST(HygieneJson, InlineScanBudgetRunsOut) {
  // Each unclosed candidate scans a whole window; once the failures have cost as much
  // as the text is long, later brackets are copied without an attempt.
  const std::string filler(300000, 'x');
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "[\"";
  // A thousand `["` openers each start a string that runs into the 300,000 'x's. Their failures
  // use up the budget, so the final "[1, 2]" is copied without an attempt.
  EXPECT_EQ(minify_inline_json(many + filler + "[1, 2]"), many + filler + "[1, 2]");
  // With a single failed opener the budget remains, so the trailing array is still minified.
  EXPECT_EQ(minify_inline_json("[\"" + filler + "[1, 2]"), "[\"" + filler + "[1,2]");
}

}  // namespace
}  // namespace quarnex_core::stages::hygiene
