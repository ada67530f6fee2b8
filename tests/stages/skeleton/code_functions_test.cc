/*
 * Tests the pieces of the skeleton stage on source code: mapping fence tags to grammars, splitting
 * identifiers into lower-cased sub-tokens, collecting functions from parsed code, replacing
 * function bodies with placeholders, reading imported names, and rewriting fenced blocks in text.
 * The later tests cover ranking. Candidates built from per-block function records are scored
 * against query terms and given tiers, and the tiers decide which functions stay whole, become
 * skeletons or are removed. Each test feeds literal inputs and compares exact outputs, so the
 * cases also record each language's placeholder and each ranking rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "stages/skeleton/code_language.h"
#include "stages/skeleton/fenced_code.h"
#include "stages/skeleton/skeleton.h"
#include "stages/skeleton/syntax_tree.h"

namespace quarnex_core::stages::skeleton {
namespace {

// Copies into an ordered set so comparisons do not depend on TermSet's iteration order.
std::set<std::string> sorted(const TermSet& set) { return {set.begin(), set.end()}; }

TEST(LangFor, TagsAreLowerCasedAndLookedUp) {
  struct Case {
    const char* tag;
    const char* want;  // grammar name, or null for no language
  };
  // The cases show a tag is lower-cased and then looked up whole: RS finds rust, but a leading
  // space or an extra letter finds nothing, and an empty tag or markdown has no grammar.
  const Case cases[] = {
      {"rust", "rust"},      {"Rust", "rust"},      {"RS", "rust"},     {"py", "python"},
      {"c++", "cpp"},        {"hxx", "cpp"},        {"h", "c"},         {"tsx", "tsx"},
      {"mts", "typescript"}, {"cjs", "javascript"}, {"golang", "go"},   {"kts", "kotlin"},
      {"c#", "c_sharp"},     {"php", "php"},        {"zig", "zig"},     {"", nullptr},
      {"markdown", nullptr}, {"rustx", nullptr},    {" rust", nullptr},
  };
  for (const Case& c : cases) {
    const LangSpec* spec = lang_for(c.tag);
    if (c.want == nullptr) {
      EXPECT_EQ(spec, nullptr) << c.tag;
    } else {
      ASSERT_NE(spec, nullptr) << c.tag;
      EXPECT_EQ(spec->name, c.want) << c.tag;
    }
  }
}

TEST(SplitSubtokens, CamelCaseAndSeparators) {
  struct Case {
    const char* identifier;
    std::set<std::string> want;
  };
  // The cases show the lower-cased whole identifier is kept when longer than one character.
  // Camel-case humps, underscores and symbols split it, and a run of capitals stays joined with
  // what follows. One-letter parts are dropped, and a non-ASCII capital is lower-cased too.
  const Case cases[] = {
      {"parseXMLFile", {"parsexmlfile", "parse", "xmlfile"}},
      {"snake_case_name", {"snake_case_name", "snake", "case", "name"}},
      {"HTTPServer2", {"httpserver2"}},
      {"getX", {"getx", "get"}},
      {"a_b", {"a_b"}},
      {"x", {}},
      {"\xc3\x89tatCivil", {"\xc3\xa9tatcivil", "\xc3\xa9tat", "civil"}},
      {"$this->total", {"$this->total", "this", "total"}},
  };
  for (const Case& c : cases) {
    TermSet set;
    split_subtokens(c.identifier, set);
    EXPECT_EQ(sorted(set), c.want) << c.identifier;
  }
}

TEST(CollectFns, FindsMethodsInClassesButNotNestedFunctions) {
  struct Case {
    const char* tag;
    std::string code;
    std::vector<std::string> starts;  // the text each function starts with, in order
  };
  // Python's and JavaScript's inner functions are not reported. Java's constructor, Ruby's class
  // method and Go's method with a receiver are. The C prototype without a body is skipped.
  const Case cases[] = {
      {"py",
       "class A:\n    def m(self):\n        def inner():\n            return 1\n        return inner()\n\ndef f():\n"
       "    pass\n",
       {"def m(self)", "def f()"}},
      {"js", "function outer() {\n  function inner() { return 1; }\n  return inner();\n}\n", {"function outer"}},
      {"java", "class A {\n  A() { x = 1; }\n  int get() { return x; }\n  int x;\n}\n", {"A() {", "int get()"}},
      {"kt", "class A {\n  fun get(): Int { return 1 }\n}\n", {"fun get()"}},
      {"c", "int add(int a, int b);\nint sub(int a, int b) { return a - b; }\n", {"int sub"}},
      {"rb", "class A\n  def self.make\n    new\n  end\n  def go\n    1\n  end\nend\n", {"def self.make", "def go"}},
      {"go",
       "package p\nfunc (r *R) Read() int { return 1 }\nfunc New() *R { return nil }\n",
       {"func (r *R)", "func New"}},
  };
  for (const Case& c : cases) {
    const LangSpec* spec = lang_for(c.tag);
    ASSERT_NE(spec, nullptr);
    const std::vector<FnRecord> fns = collect_fns(c.code, *spec);
    std::vector<std::string> starts;
    for (const FnRecord& fn : fns) {
      // start and end are byte offsets into the code, so the slice is the function's full text.
      const std::string text = c.code.substr(fn.start, fn.end - fn.start);
      starts.push_back(text);
      // The header and body offsets must nest inside the function's span.
      EXPECT_LE(fn.start, fn.body_start) << c.tag;
      EXPECT_LE(fn.body_end, fn.end) << c.tag;
    }
    ASSERT_EQ(starts.size(), c.starts.size()) << c.tag;
    for (size_t i = 0; i < starts.size(); ++i)
      EXPECT_TRUE(starts[i].starts_with(c.starts[i])) << c.tag << ": " << starts[i];
  }
}

TEST(CollectFns, RecordsIdentifiersAndLines) {
  const std::string code =
      "fn readConfigFile(path: &str) -> u8 {\n    let raw_bytes = load(path);\n    raw_bytes[0]\n}";
  const std::vector<FnRecord> fns = collect_fns(code, *lang_for("rs"));
  ASSERT_EQ(fns.size(), 1u);
  EXPECT_EQ(fns[0].lines, 4u);  // the last line has no newline and still counts
  // Identifiers come from both the signature and the body, and each camel-case or snake-case name
  // also contributes its parts.
  for (const char* term : {"readconfigfile", "read", "config", "file", "path", "raw_bytes", "raw", "bytes", "load"}) {
    EXPECT_TRUE(fns[0].identifiers.contains(term)) << term;
  }
  EXPECT_EQ(collect_fns(code + "\n", *lang_for("rs"))[0].lines, 4u);  // a trailing newline adds none
}

TEST(CollectFns, CodeThatDoesNotParseHasNoFunctions) {
  // A syntax error, empty input and bytes that are not valid source all give an empty list.
  EXPECT_TRUE(collect_fns("fn broken( {\n  let x = ;\n}\n", *lang_for("rust")).empty());
  EXPECT_TRUE(collect_fns("", *lang_for("rust")).empty());
  // The length is given explicitly because the bytes include a NUL, which would end a C string.
  EXPECT_TRUE(collect_fns(std::string("\xff\xfe\x00\x01", 4), *lang_for("c")).empty());
}

TEST(Skeletonize, PlaceholdersPerLanguage) {
  struct Case {
    const char* tag;
    std::string code;
    std::string want;
  };
  // Each language gets its own placeholder: Python an indented ellipsis, Ruby a comment before
  // end, Zig empty braces, and the C-family languages a comment holding an ellipsis. Code outside
  // functions is kept, and the TypeScript arrow function is expected back unchanged.
  const Case cases[] = {
      {"py", "def load(path):\n    data = open(path).read()\n    return data.strip()\n\nx = 1\n",
       "def load(path):\n    ...\n\nx = 1\n"},
      {"c", "static int add(int a, int b)\n{\n  int s = a + b;\n  return s;\n}\n",
       "static int add(int a, int b)\n{ /* \u2026 */ }\n"},
      {"rb", "def go(a)\n  a + 1\nend\n", "def go(a)\n  # \u2026\nend\n"},
      {"zig", "fn add(a: u8, b: u8) u8 {\n    return a + b;\n}\n", "fn add(a: u8, b: u8) u8 {}\n"},
      {"kt", "fun add(a: Int, b: Int): Int {\n    return a + b\n}\n",
       "fun add(a: Int, b: Int): Int { /* \u2026 */ }\n"},
      {"swift", "func add(_ a: Int) -> Int {\n    return a + 1\n}\n", "func add(_ a: Int) -> Int { /* \u2026 */ }\n"},
      {"php", "<?php\nfunction add($a) {\n    return $a + 1;\n}\n", "<?php\nfunction add($a) { /* \u2026 */ }\n"},
      {"ts", "const f = (a: number): number => a + 1;\n", "const f = (a: number): number => a + 1;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(skeletonize_code(c.code, *lang_for(c.tag)), c.want) << c.tag;
}

TEST(Skeletonize, TiersKeepSkeletonOrRemove) {
  const std::string code =
      "int a() { return 1; }\nint b() { return 2; }\nint c() { return 3; }\nint d() { return 4; }\n";
  const LangSpec& c = *lang_for("c");
  const std::vector<Tier> tiers{Tier::KeepWhole, Tier::Remove, Tier::Skeleton};  // d has no entry: skeleton
  // Function a is kept, b leaves behind only its line break, and c and d become skeletons.
  EXPECT_EQ(skeletonize_graded(code, c, &tiers),
            "int a() { return 1; }\n\nint c() { /* \u2026 */ }\nint d() { /* \u2026 */ }\n");
  const std::vector<Tier> all_whole(4, Tier::KeepWhole);
  // With every function kept whole the code comes back unchanged, and a null tier list behaves
  // like skeletonize_code.
  EXPECT_EQ(skeletonize_graded(code, c, &all_whole), code);
  EXPECT_EQ(skeletonize_graded(code, c, nullptr), skeletonize_code(code, c));
}

TEST(Skeletonize, DeeplyNestedCodeDoesNotExhaustTheStack) {
  // A hundred thousand nested brackets or braces. The test passes only if this depth does not
  // crash the process and the whole body is still replaced.
  constexpr size_t DEPTH = 100000;
  const std::string js = "function f() { return " + std::string(DEPTH, '[') + std::string(DEPTH, ']') + "; }\n";
  EXPECT_EQ(skeletonize_code(js, *lang_for("js")), "function f() { /* \u2026 */ }\n");
  const std::string c = "int g() " + std::string(DEPTH, '{') + std::string(DEPTH, '}') + "\n";
  EXPECT_EQ(skeletonize_code(c, *lang_for("c")), "int g() { /* \u2026 */ }\n");
}

TEST(ImportIdentifiers, ImportUseIncludeAndRequire) {
  struct Case {
    const char* tag;
    std::string code;
    std::vector<std::string> want;  // among the imports
  };
  // Only membership is checked, so other terms may be present. The C includes require no terms,
  // and for Go only the alias str is required.
  const Case cases[] = {
      {"py", "import numpy as np\nfrom os.path import joinPath\n", {"numpy", "np", "path", "joinpath", "join"}},
      {"rs", "use std::collections::HashMap;\n", {"collections", "hashmap", "hash", "map"}},
      {"c", "#include <stdio.h>\n#include \"my_lib.h\"\n", {}},
      {"go", "package p\nimport (\n  \"fmt\"\n  str \"strings\"\n)\n", {"str"}},
  };
  for (const Case& c : cases) {
    const TermSet imports = import_identifiers(c.code, *lang_for(c.tag));
    for (const std::string& term : c.want) EXPECT_TRUE(imports.contains(term)) << c.tag << ": " << term;
  }
}

TEST(RewriteFences, RebuildsRecognizedBlocksOnly) {
  // Upper-cases a block's code, so any block the rewrite touched shows in capitals.
  const BlockTransform upper = [](const FencedBlock& b) {
    std::string s(b.code);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // The cases show the tag is matched case-insensitively and may be followed by other text on the
  // opening line. Blocks with no tag, an unknown tag, the sh tag or no closing fence stay as they
  // are. A rebuilt block's opening line loses its CR while the code keeps its own.
  const Case cases[] = {
      {"capital tag", "a\n```Rust\nfn x() {}\n```\nb", "a\n```Rust\nFN X() {}\n```\nb"},
      {"crlf opening line", "```c  main.c\r\nint x;\r\n```", "```c  main.c\nINT X;\r\n```"},
      {"no tag", "```\nint x;\n```", "```\nint x;\n```"},
      {"unknown tag", "```text\nint x;\r\n```", "```text\nint x;\r\n```"},
      {"two blocks", "```py\nx\n``` and ```sh\ny\n``` and ```go\nz\n```",
       "```py\nX\n``` and ```sh\ny\n``` and ```go\nZ\n```"},
      {"unclosed", "```py\nx = 1\n", "```py\nx = 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite_fences(c.text, 0, upper), c.want) << c.name;

  std::vector<size_t> seen;
  // Segment 7 is passed through to every block. The transform returns the code unchanged since
  // only the numbering is checked.
  rewrite_fences("```py\nx\n``` ```sh\ny\n``` ```go\nz\n```", 7, [&](const FencedBlock& b) {
    EXPECT_EQ(b.segment, 7u);
    seen.push_back(b.block);
    return std::string(b.code);
  });
  EXPECT_EQ(seen, (std::vector<size_t>{0, 2}));  // the unknown block still takes a number
}

// matched follows from score > 0, and lines defaults to 3, below the threshold of 8 used in the
// tier tests.
Candidate candidate(size_t segment, size_t block, size_t function, uint64_t score, bool import, size_t lines = 3) {
  Candidate c;
  c.segment = segment;
  c.block = block;
  c.function = function;
  c.score = score;
  c.import = import;
  c.matched = score > 0;
  c.lines = lines;
  return c;
}

TEST(AssignTiers, BestScoresStayWholeTiesByImportThenPosition) {
  const std::vector<Candidate> candidates{
      candidate(0, 0, 0, 1, false), candidate(0, 0, 1, 3, false),     candidate(0, 1, 0, 2, false),
      candidate(1, 0, 0, 2, true),  candidate(1, 0, 1, 1, false),     candidate(2, 0, 0, 1, false),
      candidate(2, 0, 1, 2, false), candidate(2, 0, 2, 0, false, 40),
  };
  // As these tests use them, the braced settings are a count of functions kept whole, a drop flag
  // and a line threshold. Ranking is by score descending, with import winning ties, then by
  // position. The top five stay whole and the rest become skeletons, including the unmatched
  // 40-line function, because drop is off.
  const std::map<TierKey, Tier> tiers = assign_tiers(candidates, SkeletonSettings{5, false, 8});
  // Order: (0,0,1)=3, (1,0,0)=2 import, (0,1,0)=2, (2,0,1)=2, (0,0,0)=1 | (1,0,1)=1, (2,0,0)=1.
  const std::map<TierKey, Tier> want{
      {{0, 0, 0}, Tier::KeepWhole}, {{0, 0, 1}, Tier::KeepWhole}, {{0, 1, 0}, Tier::KeepWhole},
      {{1, 0, 0}, Tier::KeepWhole}, {{1, 0, 1}, Tier::Skeleton},  {{2, 0, 0}, Tier::Skeleton},
      {{2, 0, 1}, Tier::KeepWhole}, {{2, 0, 2}, Tier::Skeleton},
  };
  EXPECT_EQ(tiers, want);
}

TEST(AssignTiers, DropUnmatchedByLength) {
  struct Case {
    const char* name;
    bool drop;
    size_t lines;
    Tier want;
  };
  const Case cases[] = {
      {"at the threshold", true, 8, Tier::Remove},
      {"below the threshold", true, 7, Tier::Skeleton},
      {"drop off", false, 8, Tier::Skeleton},
      {"drop off, long", false, 500, Tier::Skeleton},
  };
  for (const Case& c : cases) {
    const std::vector<Candidate> candidates{candidate(0, 0, 0, 2, false, 30), candidate(0, 0, 1, 0, false, c.lines)};
    // With a count of zero nothing stays whole. An unmatched function is removed only when drop is
    // on and its lines reach the threshold, so 8 lines is removed and 7 is not.
    const auto tiers = assign_tiers(candidates, SkeletonSettings{0, c.drop, 8});
    EXPECT_EQ(tiers.at({0, 0, 0}), Tier::Skeleton) << c.name;  // matched but no room to keep whole
    EXPECT_EQ(tiers.at({0, 0, 1}), c.want) << c.name;
  }
}

TEST(ScoreCandidates, ImportExpansionAddsOneToMatchedFunctionsOfRelatedBlocks) {
  auto block = [](size_t segment, TermSet imports, std::vector<TermSet> fn_ids) {
    BlockInfo b;
    b.segment = segment;
    b.imports = std::move(imports);
    for (TermSet& ids : fn_ids) {
      FnRecord fn;
      fn.identifiers = std::move(ids);
      b.fns.push_back(std::move(fn));
    }
    return b;
  };
  // The query terms are fetch and requests. Block 0 imports requests, so its imports join the
  // expansion. Block 1 shares session with it and counts as related. Block 2 does not.
  const std::vector<BlockInfo> blocks{
      block(0, {"requests", "session"}, {{"fetch", "session"}}),  // imports a query term
      block(1, {"session", "json"}, {{"fetch"}, {"other"}}),      // shares "session" with the expansion
      block(2, {"numpy"}, {{"fetch"}}),                           // unrelated imports
  };
  // Candidates come out block by block and function by function, four in all.
  const std::vector<Candidate> got = score_candidates(blocks, TermSet{"fetch", "requests"});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].score, 2u);  // fetch + import bonus
  EXPECT_TRUE(got[0].import);
  EXPECT_EQ(got[1].score, 2u);
  EXPECT_TRUE(got[1].import);
  EXPECT_EQ(got[2].score, 0u);  // unmatched: no bonus
  EXPECT_FALSE(got[2].matched);
  // Block 2's fetch matches, but its imports are unrelated, so it gets no bonus.
  EXPECT_EQ(got[3].score, 1u);
  EXPECT_FALSE(got[3].import);
}

}  // namespace
}  // namespace quarnex_core::stages::skeleton
