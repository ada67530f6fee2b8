// Description shortening. The text is cut into units (protected fence and tag
// blocks, then the prose between them by segment_prose); the first unit is always
// kept, and the remaining budget goes to the units that score highest for carrying
// names and code. A unit that does not fit whole may still be rendered shorter: a
// parameter list as its heads, a list item as its first line or first sentences.
// Kept units are assembled in text order with " … " marking every gap. When even the
// first unit does not fit, the text is cut hard at a line, word or character
// boundary.
#include "provider/truncate.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "provider/truncate_unicode.h"
#include "provider/truncate_units.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::provider {
namespace {

constexpr std::string_view GAP = " \u2026 ";
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr size_t GAP_CHARS = 3;

struct Block {
  size_t start;
  size_t end;
};

// A fence line, trimmed, starts with three or more "`" or "~"; returns that character.
char fence_char(std::string_view trimmed) {
  if (trimmed.size() < 3) return 0;
  const char c = trimmed[0];
  if ((c != '`' && c != '~') || trimmed[1] != c || trimmed[2] != c) return 0;
  return c;
}

// A tag opener is exactly "<name>" with a name of letters, digits, "-" and "_".
std::optional<std::string_view> tag_name(std::string_view trimmed) {
  if (trimmed.size() < 3 || trimmed.front() != '<' || trimmed.back() != '>') return std::nullopt;
  const std::string_view name = trimmed.substr(1, trimmed.size() - 2);
  for (size_t pos = 0; pos < name.size();) {
    const text::Decoded st = text::decode_at(name, pos);
    if (!unicode::is_alphanumeric(st.code_point) && st.code_point != '-' && st.code_point != '_') return std::nullopt;
    pos += st.length;
  }
  return name;
}

std::vector<Block> protected_blocks(std::string_view text) {
  std::vector<Block> blocks;
  enum class State { None, Fence, Tag } state = State::None;
  char fence = 0;
  std::string closing;
  size_t block_start = 0;
  for (const Line& line : split_lines(text, 0, text.size())) {
    const std::string_view trimmed = text::trim_white_space(text.substr(line.start, line.end - line.start));
    switch (state) {
      case State::None:
        if ((fence = fence_char(trimmed)) != 0) {
          state = State::Fence;
          block_start = line.start;
        } else if (const std::optional<std::string_view> name = tag_name(trimmed)) {
          state = State::Tag;
          closing = "</" + std::string(*name) + ">";
          block_start = line.start;
        }
        break;
      case State::Fence:
        if (fence_char(trimmed) == fence) {
          blocks.push_back({block_start, line.end});
          state = State::None;
        }
        break;
      case State::Tag:
        if (trimmed == closing) {
          blocks.push_back({block_start, line.end});
          state = State::None;
        }
        break;
    }
  }
  if (state != State::None) blocks.push_back({block_start, text.size()});
  return blocks;
}

uint32_t base_indentation(std::string_view text) {
  uint32_t base = UINT32_MAX;
  for (const Line& line : split_lines(text, 0, text.size())) {
    const std::string_view s = text.substr(line.start, line.end - line.start);
    if (!is_blank(s)) base = std::min(base, indent_width(s));
  }
  return base == UINT32_MAX ? 0 : base;
}

std::vector<Unit> cut_units(std::string_view text) {
  const uint32_t base = base_indentation(text);
  std::vector<Unit> units;
  size_t prose_start = 0;
  for (const Block& block : protected_blocks(text)) {
    segment_prose(text, prose_start, block.start, base, units);
    Unit unit;
    unit.start = block.start;
    unit.end = block.end;
    unit.verbatim = true;
    if (unit.end > unit.start) units.push_back(std::move(unit));
    prose_start = block.end;
  }
  segment_prose(text, prose_start, text.size(), base, units);
  return units;
}

std::string_view unit_text(std::string_view text, const Unit& unit) {
  return text.substr(unit.start, unit.end - unit.start);
}

double code_like_share(std::string_view s) {
  const std::vector<std::string_view> tokens = unicode::split_white_space(s);
  if (tokens.empty()) return 0.0;
  const auto code = std::count_if(tokens.begin(), tokens.end(), is_code_like);
  return static_cast<double>(code) / static_cast<double>(tokens.size());
}

// "NOTE:", "IMPORTANT:": one or more uppercase letters and a colon.
bool is_upper_label(std::string_view token) {
  if (token.size() < 2 || token.back() != ':') return false;
  const std::string_view word = token.substr(0, token.size() - 1);
  for (size_t pos = 0; pos < word.size();) {
    const text::Decoded st = text::decode_at(word, pos);
    if (!unicode::is_uppercase(st.code_point)) return false;
    pos += st.length;
  }
  return true;
}

double score(std::string_view text, const Unit& unit) {
  if (unit.verbatim) return -1.0;
  if (unit.heads) return code_like_share(compact_core(*unit.heads));
  if (unit.kind == Unit::Kind::ListItem) {
    const std::string_view first_line = text.substr(unit.start, unit.head_end - unit.start);
    const std::string_view body = marker_body(first_line).value_or(first_line);
    const std::vector<std::string_view> body_tokens = unicode::split_white_space(body);
    double label = 0.0;
    if (!body_tokens.empty()) {
      const std::string_view first = body_tokens.front();
      if (first.find_first_of("({") != std::string_view::npos) return -1.0;
      if (is_upper_label(first)) label = 1.0;
    }
    return label + code_like_share(first_line);
  }
  return code_like_share(unit_text(text, unit));
}

size_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// A compacted list cut to the heads that fit in `budget` characters, ending ", …".
std::optional<std::string> partial_list(const CompactList& list, uint64_t budget) {
  std::string out;
  if (list.prefix) {
    out += *list.prefix;
    out += ' ';
  }
  uint64_t chars = text::char_count(out);
  if (list.heads.empty() || chars + text::char_count(list.heads[0]) + 3 > budget) return std::nullopt;
  out += list.heads[0];
  chars += text::char_count(list.heads[0]);
  for (size_t i = 1; i < list.heads.size(); ++i) {
    const uint64_t head = text::char_count(list.heads[i]);
    if (chars + head + 5 > budget) break;
    out += ", ";
    out += list.heads[i];
    chars += 2 + head;
  }
  out += ", ";
  out += ELLIPSIS;
  return out;
}

// A list item shortened to its first line, or to the whole sentences of it that fit.
// Returns the kept text (without the closing ellipsis).
std::optional<std::string_view> shortened_item(std::string_view text, const Unit& unit, uint64_t budget) {
  const std::string_view first_line = text::trim_end(text.substr(unit.start, unit.head_end - unit.start));
  if (text::char_count(first_line) <= budget) return first_line;
  // Counted incrementally: a first line may hold many sentences.
  std::optional<std::string_view> kept;
  const std::vector<size_t> bounds = unicode::sentence_boundaries(first_line);
  uint64_t before = 0;  // characters of the sentences ahead of the current one
  for (size_t k = 1; k < bounds.size(); ++k) {
    const std::string_view sentence = first_line.substr(bounds[k - 1], bounds[k] - bounds[k - 1]);
    const std::string_view visible = text::trim_end(sentence);
    if (!visible.empty()) {
      if (before + text::char_count(visible) > budget) break;
      kept = first_line.substr(0, bounds[k - 1] + visible.size());
    }
    before += text::char_count(sentence);
  }
  return kept;
}

}  // namespace

// The order in which units other than the first compete for the budget: highest
// score first, earlier units first among equals.
std::vector<size_t> select_salient_sentences(std::string_view text, const std::vector<Unit>& units) {
  std::vector<double> scores(units.size());
  for (size_t i = 0; i < units.size(); ++i) scores[i] = score(text, units[i]);
  std::vector<size_t> order;
  for (size_t i = 1; i < units.size(); ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
  return order;
}

namespace {

std::vector<Keep> choose(std::string_view text, const std::vector<Unit>& units, uint64_t max_chars) {
  std::vector<Keep> keeps(units.size());
  keeps[0].kind = Keep::Kind::Whole;
  uint64_t used = text::char_count(text::trim_end(unit_text(text, units[0])));
  for (size_t i : select_salient_sentences(text, units)) {
    const Unit& unit = units[i];
    const uint64_t chars = text::char_count(text::trim_end(unit_text(text, unit)));
    Keep& keep = keeps[i];
    if (used + GAP_CHARS + chars <= max_chars) {
      keep.kind = Keep::Kind::Whole;
      used += GAP_CHARS + chars;
    } else if (unit.heads) {
      const uint64_t budget = saturating_sub(max_chars, used + GAP_CHARS);
      std::optional<std::string> rendering = compact_core(*unit.heads);
      if (text::char_count(*rendering) > budget) rendering = partial_list(*unit.heads, budget);
      if (rendering) {
        used += GAP_CHARS + text::char_count(*rendering);
        keep.kind = Keep::Kind::Rendered;
        keep.text = std::move(*rendering);
      }
    } else if (unit.kind == Unit::Kind::ListItem) {
      const uint64_t budget = saturating_sub(max_chars, used + GAP_CHARS + 1);
      if (const std::optional<std::string_view> kept = shortened_item(text, unit, budget)) {
        used += GAP_CHARS + 1 + text::char_count(*kept);
        keep.kind = Keep::Kind::Rendered;
        keep.text = std::string(*kept) + std::string(ELLIPSIS);
      }
    }
  }
  return keeps;
}

std::string assemble(std::string_view text, const std::vector<Unit>& units, const std::vector<Keep>& keeps) {
  std::string out;
  std::optional<size_t> last_copied;
  for (size_t i = 0; i < units.size();) {
    if (keeps[i].kind == Keep::Kind::Dropped) {
      ++i;
      continue;
    }
    const size_t first = i;
    std::string_view piece;
    if (keeps[i].kind == Keep::Kind::Whole) {
      size_t last = i;
      while (last + 1 < units.size() && keeps[last + 1].kind == Keep::Kind::Whole) ++last;
      const size_t span_end = last + 1 < units.size() ? units[last + 1].start : units[last].end;
      piece = text::trim_end(text.substr(units[first].start, span_end - units[first].start));
      i = last + 1;
    } else {
      piece = keeps[i].text;
      i = i + 1;
    }
    if (last_copied) out += first == *last_copied + 1 ? std::string_view(" ") : GAP;
    out += piece;
    last_copied = i - 1;
  }
  const Keep& tail = keeps.back();
  if (tail.kind == Keep::Kind::Dropped ||
      (tail.kind == Keep::Kind::Rendered && !std::string_view(tail.text).ends_with(ELLIPSIS))) {
    out += ELLIPSIS;
  }
  return out;
}

// The hard cut: whole lines, else whole words, else characters, then "…".
std::string hard_cut(std::string_view text, uint64_t max_chars) {
  size_t best = 0;
  uint64_t chars = 0;
  for (const Line& line : split_lines(text, 0, text.size())) {
    chars += text::char_count(text.substr(line.start, line.next - line.start));
    if (chars > max_chars) break;
    best = line.next;
  }
  if (best == 0) {
    chars = 0;
    const std::vector<size_t> bounds = unicode::word_boundaries(text);
    for (size_t k = 1; k < bounds.size(); ++k) {
      chars += text::char_count(text.substr(bounds[k - 1], bounds[k] - bounds[k - 1]));
      if (chars > max_chars) break;
      best = bounds[k];
    }
  }
  std::string out;
  if (best > 0) {
    out = std::string(text::trim_end(text.substr(0, best)));
  } else {
    out = std::string(text.substr(0, text::byte_offset_of_char(text, max_chars)));
  }
  out += ELLIPSIS;
  return out;
}

}  // namespace

void truncate_chars(std::string& text, uint64_t max_chars) {
  if (text::char_count(text) <= max_chars) return;
  const std::vector<Unit> units = cut_units(text);
  if (units.empty() || text::char_count(text::trim_end(unit_text(text, units[0]))) > max_chars) {
    text = hard_cut(text, max_chars);
    return;
  }
  const std::vector<Keep> keeps = choose(text, units, max_chars);
  text = assemble(text, units, keeps);
}

}  // namespace quarnex_core::provider
