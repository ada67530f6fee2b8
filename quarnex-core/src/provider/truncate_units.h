// The pieces description shortening cuts a text into, and the line-level tests that
// recognise them: list items, code-like names, compacted parameter lists, indented
// blocks and sentences. Pure functions over borrowed text; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/lines.h"

namespace quarnex_core::provider {

// A run of list items reduced to their code-like heads, e.g. "`path`, `limit`".
struct CompactList {
  std::optional<std::string> prefix;  // the sentence that introduced the list
  std::vector<std::string> heads;
};

// One piece of the text; offsets are bytes into it. Invariants:
//   1. start < end, and units are in text order without overlap;
//   2. kind is ListItem only for a single list item, whose first line ends at head_end;
//   3. heads is present only for a compacted list;
//   4. a verbatim unit (code block, tag block, indented block) is kept whole or not at all.
struct Unit {
  enum class Kind : uint8_t { Plain, ListItem };
  Kind kind = Kind::Plain;
  size_t head_end = 0;
  std::optional<CompactList> heads;
  size_t start = 0;
  size_t end = 0;
  bool verbatim = false;
};

// How the selection renders one unit.
struct Keep {
  enum class Kind : uint8_t { Dropped, Whole, Rendered };
  Kind kind = Kind::Dropped;
  std::string text;  // the rendering when Rendered
};

// The body of a list-item line ("- x", "* x", "– x", "• x", "1. x", "2) x"): the text
// after the marker and its space or tab, trimmed; nullopt for any other line.
std::optional<std::string_view> marker_body(std::string_view line);
// The code-like head of a list-item line: its body up to "(", ":" or "—", trimmed,
// when every token of it is code-like.
std::optional<std::string_view> item_head(std::string_view line);
// Whether a token looks like a name from code: backquotes, "_", "::", digits, inner
// capitals (fooBar), inner hyphens (a-b), or a word followed by a comma.
bool is_code_like(std::string_view token);
// The rendering of a compacted list: "prefix head1, head2, ...".
std::string compact_core(const CompactList& list);

// Appends one plain unit per non-blank sentence of text[start, end).
void push_sentences(std::string_view text, size_t start, size_t end, std::vector<Unit>& out);
// Cuts the prose text[start, end) into sentences, compacted lists, list items and
// indented blocks (indented at least base_indent + 2).
void segment_prose(std::string_view text, size_t start, size_t end, uint32_t base_indent, std::vector<Unit>& out);

// The order in which the units after the first compete for the budget: by score,
// highest first (names and code score high, verbatim blocks and examples low),
// earlier units first among equals.
std::vector<size_t> select_salient_sentences(std::string_view text, const std::vector<Unit>& units);

// One line of a text, with offsets into the whole text.
using Line = text::LineSpan;
// The lines of text[start, end), split as text/lines.h splits.
std::vector<Line> split_lines(std::string_view text, size_t start, size_t end);
// Width of a line's leading spaces and tabs, a tab counting 4.
uint32_t indent_width(std::string_view line);
bool is_blank(std::string_view line);

}  // namespace quarnex_core::provider
