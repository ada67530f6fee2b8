/*
 * Drives whole request bodies through compress_with_config and checks what the skeleton stage
 * leaves of code pasted into a chat. Bodies are built as raw JSON text from helpers that escape
 * strings, wrap code in a fence and make a three-turn chat whose last user turn is the question.
 * Results are read back by JSON pointer. The cases cover real fixture files under the code preset,
 * unparsable code, how question terms and short earlier turns pick the functions kept whole,
 * dropping long unmatched functions, untouched system and cached text, stage order, and malformed
 * bodies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress.h"
#include "config/dense_config.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "json/value.h"
#include "support/configs.h"
#include "support/paths.h"

namespace quarnex_core {
namespace {

// Prints a json::Value holding the text compactly, giving a quoted and escaped JSON string, so
// code with newlines and quotes can be spliced into a raw body.
std::string json_string(std::string_view text) { return json::to_compact(json::Value(text)); }

// A chat: the code pasted in a first user turn, a short assistant turn, the question.
std::string chat(const std::string& first, const std::string& question) {
  // The code goes in the first user turn and the question in the last, so tests without a system
  // turn read the code back at /messages/0/content.
  return R"({"model":"gpt-4o","messages":[{"role":"user","content":)" + json_string(first) +
         R"(},{"role":"assistant","content":"Thanks, reading it."},{"role":"user","content":)" + json_string(question) +
         "}]}";
}

// The closing fence follows the code directly, so code ending in a newline puts the fence on its
// own line.
std::string fenced(const std::string& tag, const std::string& code) { return "```" + tag + "\n" + code + "```"; }

// The string at `pointer` of the output body.
std::string content_at(const CompressOutput& out, const std::string& pointer) {
  // Reparses the printed request instead of searching its text; an absent or non-string value
  // gives "<missing>", so a comparison fails with a readable marker.
  const Result<json::Value> body = json::parse(out.request_json);
  if (!body.ok()) return "<not JSON>";
  const json::Value* value = json::resolve(*body, pointer);
  return value != nullptr && value->is_string() ? value->as_string() : "<missing>";
}

// Every line without its leading whitespace, blank lines dropped: what survives
// minifying, whatever the indentation was.
std::string flush_left(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // end moves past the newline so each line keeps it; a last line without a newline runs to the
    // end of the text.
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    start = end;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // A line that was only indentation is now empty or a lone newline and is skipped, so "
    // return 0;\n}" becomes "return 0;\n}".
    if (line.empty() || line == "\n") continue;
    out += line;
  }
  return out;
}

// The content of the first user turn (the code preset adds a system turn before it).
std::string first_user_content(const CompressOutput& out) {
  const Result<json::Value> body = json::parse(out.request_json);
  if (!body.ok()) return "<not JSON>";
  // The loop has no upper bound: it ends at the first index whose role does not resolve, which
  // also stops it at a message without a role, before any later user turn is checked.
  for (size_t i = 0;; ++i) {
    const std::string message = "/messages/" + std::to_string(i);
    const json::Value* role = json::resolve(*body, message + "/role");
    if (role == nullptr) return "<missing>";
    if (role->is_string() && role->as_string() == "user") return content_at(out, message + "/content");
  }
}

const config::DenseConfig& code_preset() {
  // Built once on the first call and reused by every later call.
  static const config::DenseConfig preset = *config::DenseConfig::preset("code");
  return preset;
}

// One fixture file, plus the texts the code preset is expected to keep, drop or leave byte for
// byte when the question names parse_header.
struct Fixture {
  const char* file;
  const char* tag;
  const char* kept_from;  // the function the question names: its first text…
  const char* kept_to;    // …and the text that ends it
  // Declarations expected verbatim in the output, including those of functions reduced to
  // skeletons.
  std::vector<std::string> signatures;
  const char* gone;     // a line of a function the question does not name
  const char* literal;  // a string literal that keeps its bytes, layout included
};

const std::vector<Fixture>& fixtures() {
  // Each entry's strings must occur in its file under tests/stages/skeleton/fixtures; the test
  // asserts this before compressing.
  static const std::vector<Fixture> all{
      {"headers.c",
       "c",
       "int parse_header(",
       "    return 0;\n}",
       {"int parse_header(const char *line, struct header *out)", "static void print_usage(FILE *stream)",
        "int count_spaces(const char *text)"},
       "total++;",
       R"x("usage: headers [options] FILE\n"
    "    -v    verbose\n";)x"},
      {"headers.cpp",
       "cpp",
       "std::optional<Header> parseHeader(",
       "std::string(line.substr(colon + 1))};\n  }",
       {"explicit HeaderParser(bool strict) : strict_(strict)",
        "std::optional<Header> parseHeader(std::string_view line) const", "bool strict() const",
        "int count_spaces(std::string_view text)"},
       "if (c == ' ') ++total;",
       "R\"(\n        raw banner\n    )\""},
      {"Headers.cs",
       "cs",
       "public KeyValuePair<string, string>? ParseHeader(",
       "line.Substring(colon + 1));\n        }",
       {"public HeaderParser(bool strict)", "public KeyValuePair<string, string>? ParseHeader(string line)",
        "public static int CountSpaces(string text)"},
       "if (c == ' ') total++;",
       "@\"\n                verbatim banner\n            \""},
      {"headers.go",
       "go",
       "func ParseHeader(",
       "line[colon+1:])}, nil\n}",
       {"func ParseHeader(line string) (Header, error)", "func (h Header) String() string",
        "func CountSpaces(text string) int"},
       "total++",
       "`usage: headers [options]\n    -v    verbose\n`"},
      {"HeaderParser.java",
       "java",
       "public Optional<Map.Entry<String, String>> parseHeader(",
       "line.substring(colon + 1)));\n    }",
       {"public HeaderParser(boolean strict)", "public Optional<Map.Entry<String, String>> parseHeader(String line)",
        "public static int countSpaces(String text)"},
       "total++;",
       "\"\"\"\n            text block banner\n              indented twice\n            \"\"\""},
      {"headers.js",
       "js",
       "function parseHeader(",
       ".trim() };\n}",
       {"function parseHeader(line)", "constructor(stream)", "countSpaces(text)", "const shout = (text) =>"},
       "if (c === ' ') total += 1;",
       "`usage: headers [options]\n    -v    verbose\n`"},
      {"Headers.kt",
       "kotlin",
       "fun parseHeader(",
       ".trim())\n    }",
       {"constructor() : this(false)", "fun parseHeader(line: String): Header?", "fun countSpaces(text: String): Int"},
       "total++",
       "\"\"\"\n            raw banner\n              indented\n        \"\"\""},
      {"headers.php",
       "php",
       "function parse_header(",
       "trim(substr($line, $colon + 1))];\n}",
       {"function parse_header(string $line): ?array", "public function countSpaces(string $text): int"},
       "$this->total++;",
       "<<<EOT\n        heredoc banner\n          indented\n    EOT"},
      {"headers.py",
       "python",
       "def parse_header(",
       "line[colon + 1 :].strip())",
       {"def parse_header(line):", "def __init__(self):", "def count_spaces(self, text):"},
       "self.total += 1",
       "\"\"\"usage: headers [options]\n    -v    verbose\n\"\"\""},
      {"headers.rb",
       "ruby",
       "def self.parse_header(",
       "[(colon + 1)..].strip)\n  end",
       {"def self.parse_header(line)", "def initialize", "def count_spaces(text)"},
       "@total += 1 if c == ' '",
       "<<~TEXT\n    usage: headers [options]\n        -v    verbose\n  TEXT"},
      {"headers.rs",
       "rust",
       "pub fn parse_header(",
       ".trim().to_string() })\n}",
       {"pub fn parse_header(line: &str) -> Option<Header>", "fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result",
        "pub fn count_spaces(text: &str) -> usize"},
       "total += 1;",
       "\"usage: headers [options]\n    -v    verbose\n\""},
      {"Headers.swift",
       "swift",
       "func parseHeader(",
       "line.index(after: colon)...]))\n    }",
       {"init(strict: Bool)", "func parseHeader(_ line: String) -> Header?", "func countSpaces(_ text: String) -> Int"},
       "total += 1",
       "\"\"\"\n            multi-line banner\n              indented\n            \"\"\""},
      {"headers.ts",
       "ts",
       "function parseHeader(",
       ".trim() };\n}",
       {"function parseHeader(line: string): Header | null",
        "constructor(private readonly stream: NodeJS.ReadableStream)", "countSpaces(text: string): number",
        "export const shout = (text: string): string =>"},
       "if (c === ' ') total += 1;",
       "`usage: headers [options]\n    -v    verbose\n`"},
      {"HeaderList.tsx",
       "tsx",
       "function parseHeader(",
       ".trim() };\n}",
       {"function parseHeader(line: string): Header | null",
        "export function HeaderList({ items }: { items: Header[] })", "export const shout = (text: string): string =>"},
       "return text.toUpperCase() + '!';",
       "`usage: headers [options]\n    -v    verbose\n`"},
      {"headers.zig",
       "zig",
       "pub fn parseHeader(",
       "line[colon + 1 ..], \" \") };\n}",
       {"pub fn parseHeader(line: []const u8) ?Header", "pub fn countSpaces(text: []const u8) usize"},
       "total += 1;",
       "    \\\\usage: headers [options]\n    \\\\    -v    verbose\n"},
  };
  return all;
}

TEST(SkeletonPipeline, RealFilesThroughTheCodePreset) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.file);
    const std::string code =
        quarnex_test::read_file(quarnex_test::source_dir() + "/tests/stages/skeleton/fixtures/" + f.file);
    // These asserts check each fixture against its own file first, so a stale fixture stops here
    // instead of showing up as a wrong output.
    const size_t from = code.find(f.kept_from);
    ASSERT_NE(from, std::string::npos);
    const size_t to = code.find(f.kept_to, from);
    ASSERT_NE(to, std::string::npos);
    // kept runs from the start of kept_from through the end of the first kept_to after it: with
    // from 10, to 50 and a 12-character kept_to it holds 52 characters.
    const std::string kept = code.substr(from, to + std::string_view(f.kept_to).size() - from);
    ASSERT_NE(code.find(f.gone), std::string::npos);
    ASSERT_NE(code.find(f.literal), std::string::npos);

    // The question always spells parse_header in snake case, yet each fixture expects its own
    // spelling, such as parseHeader or ParseHeader, to be kept whole.
    const Result<CompressOutput> out = compress_with_config(
        chat("Here it is:\n" + fenced(f.tag, code), "Why does parse_header fail?"), Provider::OpenAi, code_preset());
    ASSERT_TRUE(out.ok()) << out.error().full();
    // At least two stages must be reported, and one of them must be the skeleton stage with
    // applied set.
    ASSERT_GE(out->stages.size(), 2u);
    bool skeleton_applied = false;
    for (const auto& stage : out->stages)
      skeleton_applied = skeleton_applied || (stage.name == "skeleton" && stage.applied);
    EXPECT_TRUE(skeleton_applied);

    const std::string result = first_user_content(*out);
    for (const std::string& signature : f.signatures) EXPECT_NE(result.find(signature), std::string::npos) << signature;
    // Both sides are flattened because the preset may also strip indentation, so the kept function
    // is compared by content and line breaks only.
    EXPECT_NE(flush_left(result).find(flush_left(kept)), std::string::npos) << result;
    // The line from an unnamed function must be absent, showing that function's body was reduced.
    EXPECT_EQ(result.find(f.gone), std::string::npos) << result;
    EXPECT_NE(result.find(f.literal), std::string::npos) << result;
    // The text before the fence and both fence markers must survive, so only the code between them
    // is rewritten.
    EXPECT_TRUE(result.starts_with("Here it is:\n```" + std::string(f.tag) + "\n")) << result;
    EXPECT_TRUE(result.ends_with("```")) << result;
  }
}

TEST(SkeletonPipeline, CodeThatDoesNotParseIsLeftUnchanged) {
  struct Case {
    const char* tag;
    const char* code;
  };
  // Each snippet fails to parse in its language, and the whole fence is expected back byte for
  // byte, with the JavaScript indentation still in place.
  const Case cases[] = {
      {"rust", "fn parse_header(line: &str) -> Option<Header> {\n    let x = ;\n        return None\n}\n"},
      {"js", "    function broken( {\n        return 1;\n    }\n}\n"},
      {"c", "int main() {\n    printf(\"hi\";\n    return 0;\n"},
      {"py", "def f(:\n    return 1\n"},
  };
  for (const Case& c : cases) {
    const std::string body = chat(fenced(c.tag, c.code), "Why does it fail?");
    const Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, code_preset());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(first_user_content(*out), fenced(c.tag, c.code)) << c.tag;
  }
}

// Starts from no stages and enables only skeletonize, with drop_unmatched off unless asked for.
// With a drop threshold of 8, a function spanning 8 lines counting its def line is dropped and one
// of 7 is not, as the DropUnmatched test shows.
config::DenseConfig skeleton_only(bool drop_unmatched = false) {
  config::DenseConfig c = quarnex_test::no_stages();
  c.skeletonize = true;
  c.skeleton_keep_full_top_k = 5;
  c.skeleton_drop_unmatched = drop_unmatched;
  c.skeleton_drop_min_body_lines = 8;
  return c;
}

// Two Python functions split by one blank line; as skeletons each body becomes a single indented
// ..., and the blank line between them stays.
const char* const TWO_FUNCTIONS =
    "def load_config(path):\n    with open(path) as f:\n        return f.read()\n\n"
    "def render_page(title):\n    html = '<h1>' + title + '</h1>'\n    return html\n";

TEST(SkeletonPipeline, QuestionTermsChooseWhatStaysWhole) {
  struct Case {
    const char* name;
    std::string question;
    std::string want;
  };
  const std::string both_skeletons = "def load_config(path):\n    ...\n\ndef render_page(title):\n    ...\n";
  // An empty question, stop words alone, and a name that appears only inside a fence in the
  // question select nothing, so both functions become skeletons; naming render_page keeps its body
  // whole.
  const Case cases[] = {
      {"empty question: every function a skeleton", "", both_skeletons},
      {"only stop words", "why is it so?", both_skeletons},
      {"names one function", "How does render_page escape the title?",
       "def load_config(path):\n    ...\n\ndef render_page(title):\n    html = '<h1>' + title + '</h1>'\n    "
       "return html\n"},
      {"code in the question is not a query", "```py\nrender_page()\n```", both_skeletons},
  };
  for (const Case& c : cases) {
    const Result<CompressOutput> out =
        compress_with_config(chat(fenced("py", TWO_FUNCTIONS), c.question), Provider::OpenAi, skeleton_only());
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(content_at(*out, "/messages/0/content"), fenced("py", c.want)) << c.name;
  }
}

TEST(SkeletonPipeline, ShortEarlierMessagesFeedTheQueryLongOnesDoNot) {
  // The earlier turn's text names render_page; padded to 599 characters it counts,
  // to 600 it does not (the question itself names nothing).
  for (const size_t length : {size_t{599}, size_t{600}}) {
    std::string earlier = "render_page ";
    // earlier starts at 12 characters, so 599 adds 587 x characters and 600 adds 588, making the
    // text exactly length long.
    earlier += std::string(length - earlier.size(), 'x');
    const std::string body = R"({"model":"gpt-4o","messages":[{"role":"user","content":)" +
                             json_string(fenced("py", TWO_FUNCTIONS)) + R"(},{"role":"assistant","content":)" +
                             json_string(earlier) + R"(},{"role":"user","content":"thoughts?"}]})";
    const Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, skeleton_only());
    ASSERT_TRUE(out.ok());
    // "return html" appears only when render_page keeps its full body.
    const bool render_kept = content_at(*out, "/messages/0/content").find("return html") != std::string::npos;
    EXPECT_EQ(render_kept, length == 599) << length;
  }
}

TEST(SkeletonPipeline, DropUnmatchedRemovesLongUnrelatedFunctions) {
  std::string code = "def wanted_fn():\n    return 1\n\n";
  code += "def long_other():\n";
  for (int i = 0; i < 7; ++i) code += "    x = " + std::to_string(i) + "\n";  // 8 lines
  code += "\ndef short_other():\n";
  for (int i = 0; i < 6; ++i) code += "    y = " + std::to_string(i) + "\n";  // 7 lines
  struct Case {
    bool drop;
    std::string want;
  };
  // With drop on, long_other is removed and leaves three blank lines between wanted_fn and
  // short_other, and short_other, below the threshold, becomes a skeleton; with drop off both
  // unnamed functions become skeletons.
  const Case cases[] = {
      {true, "def wanted_fn():\n    return 1\n\n\n\ndef short_other():\n    ...\n"},
      {false, "def wanted_fn():\n    return 1\n\ndef long_other():\n    ...\n\ndef short_other():\n    ...\n"},
  };
  for (const Case& c : cases) {
    const Result<CompressOutput> out = compress_with_config(chat(fenced("python", code), "what does wanted_fn return"),
                                                            Provider::OpenAi, skeleton_only(c.drop));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(content_at(*out, "/messages/0/content"), fenced("python", c.want)) << c.drop;
  }
}

// The same fenced code is the system prompt, a first user block marked with cache_control, and the
// final user turn; only the final turn is expected to change.
TEST(SkeletonPipeline, FrozenPrefixAndSystemPromptAreNotTouched) {
  const std::string code = fenced("py", TWO_FUNCTIONS);
  const std::string body = R"({"model":"claude-sonnet-4","max_tokens":100,"system":)" + json_string(code) +
                           R"(,"messages":[{"role":"user","content":[{"type":"text","text":)" + json_string(code) +
                           R"(,"cache_control":{"type":"ephemeral"}}]},{"role":"assistant","content":"ok"},)" +
                           R"({"role":"user","content":)" + json_string(code) + "}]}";
  // With the Anthropic provider the system prompt is a top-level field, read back at /system.
  const Result<CompressOutput> out = compress_with_config(body, Provider::Anthropic, skeleton_only());
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(content_at(*out, "/system"), code);
  EXPECT_EQ(content_at(*out, "/messages/0/content/0/text"), code);
  // The final turn holds only fenced code, which names nothing as a query, so both functions
  // become skeletons.
  EXPECT_EQ(content_at(*out, "/messages/2/content"),
            fenced("py", "def load_config(path):\n    ...\n\ndef render_page(title):\n    ...\n"));
}

TEST(SkeletonPipeline, StagesRunInTheirPlaceAndMinifyFollowsSkeleton) {
  config::DenseConfig c = quarnex_test::no_stages();
  c.skeletonize = true;
  c.minify_code = true;
  c.toolout = true;
  c.dedup = true;
  const std::string js = "function a() {\n    return 1;\n}\n\n    const x = {\n        y: 2,\n    };\n";
  // An empty question selects no function, so a becomes a skeleton.
  const Result<CompressOutput> out = compress_with_config(chat(fenced("js", js), ""), Provider::OpenAi, c);
  ASSERT_TRUE(out.ok());
  std::vector<std::string> names;
  for (const auto& stage : out->stages) names.push_back(stage.name);
  // The report lists stages in run order: toolout, skeleton, minify-code, then dedup.
  EXPECT_EQ(names, (std::vector<std::string>{"toolout", "skeleton", "minify-code", "dedup"}));
  // Skeleton collapses a's body to a comment holding an ellipsis; minify then strips the object
  // literal's indentation and drops the blank line, showing that minify ran on the skeleton's
  // output.
  EXPECT_EQ(content_at(*out, "/messages/0/content"),
            fenced("js", "function a() { /* \u2026 */ }\nconst x = {\ny: 2,\n};\n"));
}

TEST(SkeletonPipeline, HostileBodiesPassUnchanged) {
  // A non-object body, a string messages, an empty fence, control characters in code, and a
  // non-string text field.
  const char* bodies[] = {
      "[]",
      R"({"messages":"x"})",
      R"({"messages":[{"role":"user","content":"```rust\n```"}]})",
      R"({"messages":[{"role":"user","content":"```c\n\u0000\u0001```"}]})",
      R"({"messages":[{"role":"user","content":[{"type":"text","text":5}]}]})",
  };
  config::DenseConfig c = quarnex_test::no_stages();
  c.skeletonize = true;
  c.minify_code = true;
  for (const char* body : bodies) {
    const Result<CompressOutput> out = compress_with_config(body, Provider::OpenAi, c);
    if (!out.ok()) continue;  // a body the driver rejects is not the stages' concern
    const Result<json::Value> before = json::parse(body);
    const Result<json::Value> after = json::parse(out->request_json);
    ASSERT_TRUE(before.ok() && after.ok());
    // Compared as parsed values, so only differences in printing are ignored.
    EXPECT_TRUE(*before == *after) << body;
  }
}

}  // namespace
}  // namespace quarnex_core
