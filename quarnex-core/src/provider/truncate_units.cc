// Segmentation of descriptions into units. A walk over the lines recognises, in
// order of precedence, runs of list items with code-like heads (compacted into one
// unit), indented blocks (kept verbatim) and single list items; all other lines are
// prose, cut into sentences at UAX #29 boundaries. Each line is looked at a bounded
// number of times, so segmentation is linear in the text.
#include "provider/truncate_units.h"

#include <algorithm>

#include "provider/truncate_unicode.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::provider {
namespace {

// substr clamps at the end of s, so a line shorter than the prefix compares unequal instead of
// reading past it.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The head part of an item body: up to the first "(", ":" or "—", trimmed.
std::string_view head_of(std::string_view body) {
  size_t cut = body.size();
  // find returns npos for an absent stop, which min ignores. For example, "get_user(id): fetch"
  // gives "get_user", and a body with no stop is kept whole before trimming.
  for (std::string_view stop : {"(", ":", "\u2014"}) cut = std::min(cut, body.find(stop));
  return text::trim_white_space(body.substr(0, cut));
}

// An empty head passes vacuously, so callers reject empty heads before calling this.
bool all_code_like(std::string_view head) {
  const std::vector<std::string_view> tokens = unicode::split_white_space(head);
  return std::all_of(tokens.begin(), tokens.end(), is_code_like);
}

bool has_alphanumeric(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    const text::Decoded st = text::decode_at(s, pos);
    if (unicode::is_alphanumeric(st.code_point)) return true;
    pos += st.length;
  }
  return false;
}

std::string_view line_text(std::string_view text, const Line& line) {
  return text.substr(line.start, line.end - line.start);
}

}  // namespace

std::vector<Line> split_lines(std::string_view text, size_t start, size_t end) {
  std::vector<Line> lines;
  text::for_each_line_span(text.substr(start, end - start), [&](const text::LineSpan& span) {
    // LineSpan offsets are relative to the substring; adding `start` makes each Line absolute in
    // `text`, with `next` the start of the following line.
    lines.push_back({start + span.start, start + span.end, start + span.next});
  });
  return lines;
}

// Only leading blanks count, and a tab counts as four columns: "\t  x" has width 6.
uint32_t indent_width(std::string_view line) {
  uint32_t width = 0;
  for (char c : line) {
    if (c == ' ') {
      width += 1;
    } else if (c == '\t') {
      width += 4;
    } else {
      break;
    }
  }
  return width;
}

bool is_blank(std::string_view line) { return text::trim_start(line).empty(); }

std::optional<std::string_view> marker_body(std::string_view line) {
  const std::string_view s = text::trim_start(line);
  if (s.empty()) return std::nullopt;
  size_t marker = 0;
  // The bullets share no prefix, so at most one of them matches.
  for (std::string_view bullet : {"*", "-", "\u2013", "\u2022"}) {
    if (starts_with(s, bullet)) marker = bullet.size();
  }
  if (marker == 0) {
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    // A line made only of digits, or digits followed by anything other than ")" or ".", is not an
    // item. "3.14" fails later, because "1" is not a space.
    if (digits == 0 || digits >= s.size() || (s[digits] != ')' && s[digits] != '.')) return std::nullopt;
    marker = digits + 1;
  }
  // The marker must be followed by a space or tab, so "-foo" and a lone "-" are not items.
  if (marker >= s.size() || (s[marker] != ' ' && s[marker] != '\t')) return std::nullopt;
  return text::trim_white_space(s.substr(marker + 1));
}

// For example, "- `path`: the file" gives "`path`", while "- Returns the path" gives nullopt
// because "Returns" is not code-like.
std::optional<std::string_view> item_head(std::string_view line) {
  const std::optional<std::string_view> body = marker_body(line);
  if (!body) return std::nullopt;
  const std::string_view head = head_of(*body);
  if (head.empty() || !all_code_like(head)) return std::nullopt;
  return head;
}

// A token is code-like when it has a backtick, an underscore or "::"; when it ends in a comma with
// any alphanumeric before the comma; when it has an ASCII digit; when it has alnum-hyphen-alnum
// ("read-only"); or when it has a lowercase letter plus an uppercase letter after the first
// character ("camelCase" yes, "Hello" and "URL" no).
bool is_code_like(std::string_view token) {
  if (token.find('`') != std::string_view::npos || token.find('_') != std::string_view::npos ||
      token.find("::") != std::string_view::npos) {
    return true;
  }
  if (!token.empty() && token.back() == ',') {
    token.remove_suffix(1);
    if (has_alphanumeric(token)) return true;
  }
  if (std::any_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  bool lower = false, inner_upper = false;
  bool before_alnum = false, after_hyphen = false;
  for (size_t pos = 0, index = 0; pos < token.size(); ++index) {
    const text::Decoded st = text::decode_at(token, pos);
    lower = lower || unicode::is_lowercase(st.code_point);
    inner_upper = inner_upper || (index > 0 && unicode::is_uppercase(st.code_point));
    const bool alnum = unicode::is_alphanumeric(st.code_point);
    if (after_hyphen && alnum) return true;  // rule 5: alnum '-' alnum
    // A hyphen arms the rule only when it directly follows an alphanumeric, so "-x" does not
    // match.
    after_hyphen = st.code_point == '-' && before_alnum;
    before_alnum = alnum;
    pos += st.length;
  }
  return lower && inner_upper;
}

// For example, prefix "Pass one of:" with heads a, b gives "Pass one of: a, b".
std::string compact_core(const CompactList& list) {
  std::string out;
  if (list.prefix) {
    out += *list.prefix;
    out += ' ';
  }
  for (size_t i = 0; i < list.heads.size(); ++i) {
    if (i > 0) out += ", ";
    out += list.heads[i];
  }
  return out;
}

void push_sentences(std::string_view text, size_t start, size_t end, std::vector<Unit>& out) {
  if (start >= end) return;
  const std::string_view range = text.substr(start, end - start);
  const std::vector<size_t> bounds = unicode::sentence_boundaries(range);
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    // Boundaries are relative to `range`. Sentences of white space alone make no unit, and the gap
    // they leave stays between units.
    if (is_blank(range.substr(bounds[i], bounds[i + 1] - bounds[i]))) continue;
    Unit unit;
    unit.start = start + bounds[i];
    unit.end = start + bounds[i + 1];
    out.push_back(std::move(unit));
  }
}

void segment_prose(std::string_view text, size_t start, size_t end, uint32_t base_indent, std::vector<Unit>& out) {
  const std::vector<Line> lines = split_lines(text, start, end);
  const size_t n = lines.size();
  auto at = [&](size_t i) { return line_text(text, lines[i]); };
  // Prose is collected lazily. emit cuts the pending prose ahead of a structured unit, then moves
  // `pending` past the unit's last line so that unit's text is never cut again as sentences.
  size_t pending = start;  // start of the prose not yet cut into sentences
  auto flush = [&](size_t upto) {
    push_sentences(text, pending, upto, out);
    pending = upto;
  };
  auto emit = [&](Unit unit, size_t last_line) {
    flush(unit.start);
    out.push_back(std::move(unit));
    pending = lines[last_line].next;
  };

  size_t i = 0;
  while (i < n) {
    const std::string_view line = at(i);

    // 1. A run of items with code-like heads, possibly introduced by a colon line.
    std::optional<size_t> first_item;
    size_t run_start = 0;
    std::optional<std::string> prefix;
    if (item_head(line)) {
      first_item = i;
      run_start = lines[i].start;
    } else if (i + 1 < n && text::trim_end(line).ends_with(':') && item_head(at(i + 1))) {
      first_item = i + 1;
      const std::vector<size_t> bounds = unicode::sentence_boundaries(line);
      // Walks back from the last sentence to the last nonblank one, which becomes the prefix. In
      // "Options follow. Pass one of:" the prefix is "Pass one of:", and "Options follow." stays
      // prose because run_start points at the prefix.
      for (size_t k = bounds.size() - 1; k > 0; --k) {
        const std::string_view sentence = line.substr(bounds[k - 1], bounds[k] - bounds[k - 1]);
        const std::string_view trimmed = text::trim_white_space(sentence);
        if (trimmed.empty()) continue;
        prefix = std::string(trimmed);
        run_start = lines[i].start + static_cast<size_t>(trimmed.data() - line.data());
        break;
      }
      if (!prefix) run_start = lines[i].start;
    }
    if (first_item) {
      CompactList list;
      list.prefix = std::move(prefix);
      // The dereference holds: either line i or line i + 1 was just checked with item_head.
      list.heads.emplace_back(*item_head(at(*first_item)));
      size_t items = 1;
      size_t last_line = *first_item;
      for (size_t j = *first_item + 1; j < n; ++j) {
        const std::string_view next = at(j);
        // A blank line ends the run.
        if (is_blank(next)) break;
        if (const std::optional<std::string_view> body = marker_body(next)) {
          const std::string_view head = head_of(*body);
          // A marker line whose head is empty or not code-like ends the run; non-marker lines fall
          // through as continuations.
          if (head.empty() || !all_code_like(head)) break;
          // A repeated head still counts as an item but is listed once, so "- `a`: x" then "- `a`:
          // y" gives two items and heads ["`a`"].
          if (std::find(list.heads.begin(), list.heads.end(), head) == list.heads.end()) {
            list.heads.emplace_back(head);
          }
          ++items;
        }
        last_line = j;  // an item, or the continuation of one
      }
      Unit unit;
      unit.end = lines[last_line].end;
      // A single qualifying item becomes a plain ListItem starting at its own line, so any colon
      // line before it is left as prose.
      if (items >= 2) {
        unit.start = run_start;
        unit.heads = std::move(list);
      } else {
        unit.kind = Unit::Kind::ListItem;
        unit.start = lines[*first_item].start;
        unit.head_end = lines[*first_item].end;
      }
      emit(std::move(unit), last_line);
      i = last_line + 1;
      continue;
    }

    // 2. An indented block of at least two lines.
    if (!is_blank(line) && indent_width(line) >= base_indent + 2) {
      size_t last_line = i;
      for (size_t j = i + 1; j < n; ++j) {
        const std::string_view next = at(j);
        // Blank lines inside the block are skipped but never become last_line, so trailing blank
        // lines stay outside the unit.
        if (is_blank(next)) continue;
        if (indent_width(next) < base_indent + 2 || item_head(next)) break;
        last_line = j;
      }
      // A lone indented line is not a block; it falls through to the item and prose cases.
      if (last_line > i) {
        Unit unit;
        unit.start = lines[i].start;
        unit.end = lines[last_line].end;
        unit.verbatim = true;
        emit(std::move(unit), last_line);
        i = last_line + 1;
        continue;
      }
    }

    // 3. A single list item, up to the next blank line or item.
    if (marker_body(line)) {
      size_t last_line = i;
      // Continuation lines run up to the next blank line or marker line.
      for (size_t j = i + 1; j < n && !is_blank(at(j)) && !marker_body(at(j)); ++j) last_line = j;
      Unit unit;
      unit.kind = Unit::Kind::ListItem;
      unit.start = lines[i].start;
      unit.end = lines[last_line].end;
      unit.head_end = lines[i].end;
      emit(std::move(unit), last_line);
      i = last_line + 1;
      continue;
    }

    // The line stays in the pending prose and is cut into sentences at the next flush.
    ++i;  // 4. prose
  }
  // Cuts whatever prose remains after the last structured unit.
  flush(end);
}

}  // namespace quarnex_core::provider
