// Templates, value read-back, value rendering and the two fold phases of the template
// collapse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stages/toolout/template_collapse.h"
#include "stages/toolout/variable_scan.h"
#include "text/lines.h"

namespace quarnex_core::stages::toolout::templates {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(Template, VariablePartsBecomePlaceholders) {
  struct Case {
    const char* name;
    const char* line;
    const char* want_text;
    std::vector<std::string> want_values;
  };
  // Variable parts include numbers (also inside words and in other scripts' digits), quoted
  // strings, dotted addresses, timestamps, UUIDs, 0x-prefixed hex and 16-digit hex words. An
  // 8-letter hex word stays literal. Runs of white space, Unicode spaces included, become one
  // space, and an unterminated quote stays literal text.
  const Case cases[] = {
      {"path and status", "GET /a/1 200", "GET /a/{} {}", {"1", "200"}},
      {"quoted string, address, decimal",
       "user \"bob smith\" at 10.0.0.12 took 3.5ms",
       "user {} at {} took {}ms",
       {"\"bob smith\"", "10.0.0.12", "3.5"}},
      {"timestamp with fraction and zone",
       "2024-01-01T00:00:05.123+02:00 start",
       "{} start",
       {"2024-01-01T00:00:05.123+02:00"}},
      {"timestamp with space", "at 2024-01-01 10:00:00 ok", "at {} ok", {"2024-01-01 10:00:00"}},
      {"uuid", "id 550e8400-e29b-41d4-a716-446655440000 ok", "id {} ok", {"550e8400-e29b-41d4-a716-446655440000"}},
      {"hex forms", "addr 0xDEADbeef commit 0123456789abcdef", "addr {} commit {}", {"0xDEADbeef", "0123456789abcdef"}},
      {"short hex word stays", "deadbeef cafe", "deadbeef cafe", {}},
      {"digits inside a word", "abc123def", "abc{}def", {"123"}},
      {"white space collapses", "  a\t\t b  12   c ", " a b {} c ", {"12"}},
      {"unicode white space", "a\u3000\u00a0b\u20037", "a b {}", {"7"}},
      {"other scripts' digits", "n=\u0663\u0664", "n={}", {"\u0663\u0664"}},
      {"unterminated quote", "say \"hi 3", "say \"hi {}", {"3"}},
      {"empty", "", "", {}},
  };
  for (const Case& c : cases) {
    // Each variable becomes {} in text, and the matched texts are kept in order in values.
    const Template t = template_of(c.line);
    EXPECT_EQ(t.text, c.want_text) << c.name;
    EXPECT_EQ(t.values, c.want_values) << c.name;
  }
}

// Lines with characters outside ASCII are scanned over a stand-in text; the matches
// must be the ones VARIABLE finds in the line itself.
TEST(Template, StandInScanAgreesWithThePattern) {
  // The lines put letters outside ASCII right next to numbers and hex, mix in other scripts'
  // digits, Unicode spaces and invalid bytes, and include quotes that open and close around them.
  const char* lines[] = {
      "\u00e9 12 \u00fc",
      "na\u00efve 0x1F \u00e9t\u00e9 0xZZ",
      "\u65e5\u672c 2024-01-01T00:00:00Z ok 2024-01-01 10:00:00+01:00",
      "\u043e\u0448\u0438\u0431\u043a\u0430 550e8400-e29b-41d4-a716-446655440000 \u00e9",
      "\u00ab\"quoted \u00e9\"\u00bb 3 \"open",
      "\u00e9123 x\u00e9 10.1.2.3 q7 w8",
      "\u0663\u0664 \u0966\u0967.\u0968 \u00e9deadbeefdeadbeef deadbeefdeadbeef\u00e9",
      ("\xff 12 \"a\xff"
       "b\" 7 \"c\u00e9\" \x01 9"),  // split so that the b is not a hex digit
      "\u2003\u00a0 4\u00a05",
  };
  // Collects, as byte offsets, the spans VARIABLE matches on the raw line and the spans
  // for_each_variable reports, and requires them to be identical.
  for (const char* line : lines) {
    std::vector<std::pair<size_t, size_t>> want;
    VARIABLE->for_each(line, [&](const regex::Match& m) { want.emplace_back(m.start(), m.end()); });
    std::vector<std::pair<size_t, size_t>> got;
    for_each_variable(line, [&](size_t start, size_t end) { got.emplace_back(start, end); });
    EXPECT_EQ(got, want) << line;
    EXPECT_EQ(has_variable(line), !want.empty()) << line;
  }
  // Where the pattern's first choice at a place fails a word boundary next to a
  // non-ASCII letter, the later choices are still tried there, as they are for ASCII.
  EXPECT_EQ(template_of("10.1.2.3\u00e9 \u00e90123456789abcdef").values,
            template_of("10.1.2.3g g0123456789abcdef").values);
  // An address followed by a letter cannot match whole, so it falls back to two numbers around the
  // middle dot, giving {}.{}.
  EXPECT_EQ(template_of("10.1.2.3\u00e9").text, "{}.{}\u00e9");
}

TEST(Template, PushCollapsedNeverDoublesASpace) {
  std::string out = "a ";
  // The piece's leading white space is dropped because out already ends in a space, and inner
  // runs, newline and tab included, become one space.
  push_collapsed(out, "  b \n\t c");
  EXPECT_EQ(out, "a b c");
  std::string empty;
  // An empty out still receives one space for the leading white space; a space is dropped only
  // after another space.
  push_collapsed(empty, "\t x");
  EXPECT_EQ(empty, " x");
}

TEST(Template, TokensSplitAtUnicodeWhiteSpace) {
  const std::vector<std::string_view> want = {"a", "b", "c\u00e9"};
  // Unicode spaces separate tokens, a letter outside ASCII stays inside its token, and text of
  // white space only gives no tokens.
  EXPECT_EQ(tokens("  a b\u2003c\u00e9\n"), want);
  EXPECT_TRUE(tokens(" \t\u3000").empty());
}

TEST(Template, VariableValuesReadBackAgainstATemplate) {
  struct Case {
    const char* name;
    const char* template_text;
    const char* line;
    std::vector<std::string> want;
  };
  // The template's tokens are walked against the line's tokens. A literal token must equal the
  // current line token, or the walk does not advance. A {} slot takes line tokens up to the next
  // matching literal, or to the end if none follows. A placeholder embedded in a token is literal,
  // and slots left without tokens get "".
  const Case cases[] = {
      {"two slots", "user {} logged in from {}", "user alice logged in from 10.0.0.1", {"alice", "10.0.0.1"}},
      {"slot spans tokens up to the next literal", "a {} {} b", "a x y z b", {"x y z", ""}},
      {"no literal follows: rest of line", "{} end?", "no terminator here", {"no terminator here"}},
      {"literal mismatch does not advance", "a b {}", "a c d", {"c d"}},
      {"placeholder inside a token is literal", "GET /a/{} {}", "GET /a/1 200", {"/a/1 200"}},
      {"line shorter than template", "x {} y {}", "x", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(variable_values(c.template_text, c.line), c.want) << c.name;
}

TEST(Template, ParseTimestamp) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
    const char* zone;
    char separator;
  };
  // A parsed timestamp gives seconds since the Unix epoch (negative before it), the zone text
  // verbatim and the date-time separator. A fraction, a prefix, missing seconds or non-ASCII
  // digits are refused, while month 13 is normalised rather than rejected.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", true, 0, "Z", 'T'},
      {"1969-12-31T23:59:59", true, -1, "", 'T'},
      {"2024-02-29 12:00:00+05:30", true, 1709208000, "+05:30", ' '},
      {"2000-03-01T00:00:00-0800", true, 951868800, "-0800", 'T'},
      {"2024-13-01T00:00:00", true, 1735689600, "", 'T'},  // month 13 carries into 2025
      {"2024-01-01T00:00:00.5Z", false, 0, "", 'T'},
      {"x2024-01-01T00:00:00", false, 0, "", 'T'},
      {"2024-01-01T00:00", false, 0, "", 'T'},
      {"\u0662\u0660\u0662\u0664-01-01T00:00:00", false, 0, "", 'T'},
  };
  for (const Case& c : cases) {
    const std::optional<Ts> ts = parse_ts(c.text);
    ASSERT_EQ(ts.has_value(), c.ok) << c.text;
    if (!ts) continue;
    EXPECT_EQ(ts->seconds, c.seconds) << c.text;
    EXPECT_EQ(ts->zone, c.zone) << c.text;
    EXPECT_EQ(ts->separator, c.separator) << c.text;
  }
}

TEST(Template, FoldColumns) {
  // Only canonical integers with one equal step fold. A single value, an uneven step, a plus sign
  // or negative zero each give no result.
  EXPECT_EQ(fold_int_column({"-2", "0", "2"}), (std::vector<int64_t>{-2, 0, 2}));
  EXPECT_FALSE(fold_int_column({"1", "2", "4"}));
  EXPECT_FALSE(fold_int_column({"7"}));
  EXPECT_FALSE(fold_int_column({"+1", "2", "3"}));
  EXPECT_FALSE(fold_int_column({"-0", "1", "2"}));
  EXPECT_FALSE(fold_int_column({"170141183460469231731687303715884105727", "0"}));  // step overflows

  // Across the year boundary the parsed seconds still step by one, so the first and last values
  // are 2 apart.
  const auto times = fold_timestamp_column({"2024-12-31T23:59:58Z", "2024-12-31T23:59:59Z", "2025-01-01T00:00:00Z"});
  ASSERT_TRUE(times);
  EXPECT_EQ((*times)[2].seconds - (*times)[0].seconds, 2);
  EXPECT_FALSE(fold_timestamp_column({"2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z"}));  // no step
  EXPECT_FALSE(fold_timestamp_column({"2024-01-01T00:00:00Z", "2024-01-01 00:00:05Z"}));  // separators differ
}

TEST(Template, RenderTupleBlock) {
  struct Case {
    const char* name;
    Rows rows;
    const char* want;
  };
  // An evenly stepping column renders as first..last, with "step N" unless N is 1, and timestamp
  // steps carry an s suffix. A constant column shows its value once, and columns are separated by
  // "; ". The column form is used only when shorter. Plain tuples also stay when a value holds a
  // comma or "..", rows are ragged, or timestamps mix zones.
  const Case cases[] = {
      {"range and constant", {{"1", "200"}, {"2", "200"}, {"3", "200"}}, "(1..3; 200)"},
      {"nothing folds: plain", {{"7"}, {"3"}, {"11"}}, "(7) (3) (11)"},
      {"integer step", {{"10"}, {"20"}, {"30"}, {"40"}}, "(10..40 step 10)"},
      {"negative step", {{"9"}, {"7"}, {"5"}, {"3"}, {"1"}}, "(9..1 step -2)"},
      {"column form not shorter", {{"5"}, {"3"}, {"1"}}, "(5) (3) (1)"},
      {"128-bit counters",
       {{"100000000000000000000"}, {"100000000000000000001"}, {"100000000000000000002"}},
       "(100000000000000000000..100000000000000000002)"},
      {"leading zeros are not integers", {{"01"}, {"02"}, {"03"}}, "(01) (02) (03)"},
      {"timestamps",
       {{"2024-01-01T00:00:00Z"}, {"2024-01-01T00:00:05Z"}, {"2024-01-01T00:00:10Z"}},
       "(2024-01-01T00:00:00Z..2024-01-01T00:00:10Z step 5s)"},
      {"timestamps with a space",
       {{"2024-01-01 00:00:00"}, {"2024-01-01 00:01:00"}, {"2024-01-01 00:02:00"}},
       "(2024-01-01 00:00:00..2024-01-01 00:02:00 step 60s)"},
      {"timestamps in two zones",
       {{"2024-01-01T00:00:00Z"}, {"2024-01-01T00:00:05+00:00"}, {"2024-01-01T00:00:10Z"}},
       "(2024-01-01T00:00:00Z) (2024-01-01T00:00:05+00:00) (2024-01-01T00:00:10Z)"},
      {"comma forces plain", {{"a,b", "1"}, {"c", "2"}, {"d", "3"}}, "(a,b,1) (c,2) (d,3)"},
      {"double dot forces plain", {{"1..2"}, {"1..2"}, {"1..2"}}, "(1..2) (1..2) (1..2)"},
      {"ragged rows", {{"1", "a"}, {"2"}, {"3", "c"}}, "(1,a) (2) (3,c)"},
      {"rows without values", {{}, {}, {}}, "() () ()"},
      {"unfolded column joins with commas", {{"x", "1"}, {"y", "1"}, {"z", "1"}, {"w", "1"}}, "(x,y,z,w; 1)"},
      {"no rows", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(render_tuple_block(c.rows), c.want) << c.name;
}

TEST(Template, CollapseGlobal) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;  // nullptr: unchanged
  };
  // A fold shows the template, FOLD_MARK with the count, and the tuple block. It needs three or
  // more similar lines and a shorter result. Similar lines anywhere fold into the first one's
  // place while the other lines keep their order, and existing folds are not merged.
  const Case cases[] = {
      {"adjacent run", "GET /a/1 200\nGET /a/2 200\nGET /a/3 200", "GET /a/{} {} [\u00d73: (1..3; 200)]"},
      {"final line break starts no line", "GET /a/1 200\nGET /a/2 200\nGET /a/3 200\n",
       "GET /a/{} {} [\u00d73: (1..3; 200)]"},
      {"two lines never fold", "GET /a/1 200\nGET /a/2 200", nullptr},
      {"two adjacent of three lines", "x 1\nx 2\nend", nullptr},
      {"fold not shorter", "a 1\na 2\na 3", nullptr},
      {"no variable part and no number", "same\nsame\nsame", nullptr},
      {"run inside other lines", "start\nok 1 ms\nok 2 ms\nok 3 ms\nok 4 ms\nend",
       "start\nok {} ms [\u00d74: (1..4)]\nend"},
      {"similar lines anywhere",
       "worker 1 started job 17\nnoise line\nworker 2 started job 18\nother noise\nworker 3 started job 19",
       "worker {} started job {} [\u00d73: (1..3; 17..19)]\nnoise line\nother noise"},
      {"a differing word in a short line is not similar enough",
       "copy a.txt to /tmp/out 12 bytes\nskip\ncopy b.txt to /tmp/out 40 bytes\nskip it\n"
       "copy c.txt to /tmp/out 7 bytes",
       nullptr},
      {"folded lines are not folded again",
       "GET /a/1 200\nGET /a/2 200\nGET /a/3 200\n--\nGET /a/4 200\nGET /a/5 200\nGET /a/6 200\n==\n"
       "GET /a/7 200\nGET /a/8 200\nGET /a/9 200",
       "GET /a/{} {} [\u00d73: (1..3; 200)]\n--\nGET /a/{} {} [\u00d73: (4..6; 200)]\n==\n"
       "GET /a/{} {} [\u00d73: (7..9; 200)]"},
  };
  for (const Case& c : cases) {
    // When changed is false the input must come back unchanged.
    const auto [text, changed] = collapse_global(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(changed) << c.name;
      EXPECT_EQ(text, c.text) << c.name;
    } else {
      EXPECT_TRUE(changed) << c.name;
      EXPECT_EQ(text, c.want) << c.name;
    }
  }
}

// Lines that fold together although apart are voted into one template; a member whose
// fixed word differs from the vote stays on its own line instead of being reported
// with a value it did not have.
TEST(Template, SimilarFoldNeverInventsAValue) {
  // Six job lines, with exit code 1 only at i == 3 (job 20), each followed by a distinct note so
  // that no two job lines are adjacent.
  std::string exits;
  for (int i = 0; i < 6; ++i) {
    exits += "finished job " + std::to_string(17 + i) + " with exit code " + (i == 3 ? "1" : "0") + "\n";
    exits += "note " + std::string(i + 1, 'x') + "\n";
  }
  const auto [folded, changed] = collapse_global(exits);
  EXPECT_TRUE(changed);
  // The five members with code 0 fold under a template that keeps 0 as literal text, and job 20
  // stays on its own line.
  EXPECT_NE(folded.find("finished job {} with exit code 0 [\u00d75: "), std::string::npos) << folded;
  EXPECT_NE(folded.find("\nfinished job 20 with exit code 1\n"), std::string::npos) << folded;

  std::string records;
  for (int i = 0; i < 40; ++i) {
    // Every third record, i % 3 == 0, is inactive: 0, 3, ..., 39, which is 14 records.
    records += "{\"id\": " + std::to_string(i) + ", \"active\": " + (i % 3 == 0 ? "false" : "true") + "},\n";
    records += "-- " + std::string(i % 5 + 1, '=') + "\n";
  }
  const auto [text, records_changed] = collapse_global(records);
  // Every inactive record is still shown as such: on its own line or in a fold whose
  // template says false.
  size_t inactive = 0;
  // An unfolded line counts if it says false. A fold line must not name both true and false before
  // FOLD_MARK, and a false template adds its member count, read from the number right after the
  // mark.
  for (std::string_view line : text::split_lines(text)) {
    if (line.find(FOLD_MARK) == std::string_view::npos) {
      inactive += line.find("\"active\": false") != std::string_view::npos ? 1 : 0;
      continue;
    }
    // find returns npos when the word is absent, which compares greater than the mark's position,
    // so a word counts only when it appears before the mark.
    const bool says_true = line.find("true") < line.find(FOLD_MARK);
    const bool says_false = line.find("false") < line.find(FOLD_MARK);
    EXPECT_FALSE(says_true && says_false) << line;
    if (says_false) inactive += std::stoul(std::string(line.substr(line.find(FOLD_MARK) + FOLD_MARK.size())));
  }
  EXPECT_EQ(inactive, 14u) << text;
}

// Only the first 512 buckets (groups of lines by shape key) take part in the global
// fold: 509 filler shapes leave room for the three "job" lines, 510 push the third out.
TEST(Template, OnlyTheFirst512BucketsTakePart) {
  // Filler k is k + 1 copies of "w" joined by spaces, so every filler line has a different shape.
  // The single "w" lines between the jobs share the first filler's shape.
  auto text_with_fillers = [](size_t fillers) {
    std::string text;
    std::string filler;
    for (size_t k = 0; k < fillers; ++k) {
      filler += k == 0 ? "w" : " w";
      text += filler + "\n";
    }
    text += "job 1 done\nw\njob 2 done\nw\njob 3 done";
    return text;
  };
  const auto [folded, folded_changed] = collapse_global(text_with_fillers(509));
  EXPECT_TRUE(folded_changed);
  // The fold takes the first job line's place, and the two "w" separators follow it once the later
  // job lines have moved into the fold.
  EXPECT_NE(folded.find("\njob {} done [\u00d73: (1..3)]\nw\nw"), std::string::npos);
  const std::string past_cap = text_with_fillers(510);
  const auto [kept, kept_changed] = collapse_global(past_cap);
  // With one more filler the job lines no longer fold, and the text comes back unchanged.
  EXPECT_FALSE(kept_changed);
  EXPECT_EQ(kept, past_cap);
}

}  // namespace
}  // namespace quarnex_core::stages::toolout::templates
