// The structural role of each line of a document: headings, list items and code
// (fenced or indented), as Markdown and outline-mode text write them. Stages that cut
// or merge lines use it to keep a document's structure: dedup never removes a heading
// and merges code lines only when they are adjacent, and retrieve's sentence units end
// at headings and list items but not at a line break inside a paragraph.
//
// Pure functions over borrowed lines; safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

enum class LineKind : uint8_t {
  Text,      // a line of a paragraph
  Blank,     // empty after trimming white space
  Heading,   // "# …" (up to six), "** …" at the margin, a line of bold text only, a
             // setext underline ("===", "---") and the line it underlines
  ListItem,  // "-", "*", "+" or "•" and a space, or "1." / "1)" and a space
  Fence,     // a line opening or closing a ``` or ~~~ fence
  Code,      // inside a fence, or indented by four spaces or a tab after a blank line
};

// One kind per line, in order.
std::vector<LineKind> line_kinds(const std::vector<std::string_view>& lines);

}  // namespace quarnex_core::text
