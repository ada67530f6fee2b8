// Exact copies are found by hashing (line, block signature) pairs. Near-copies are
// found, only for lines that are not exact copies, as the first group in creation
// order whose SimHash is within the distance, through a band index of the groups'
// SimHashes (sizing/simhash_index.h) rather than a scan of every group. Block
// signatures make a tag line equal only to a tag line closing or opening an identical
// block; their total size is capped (see SIGNATURE_BUDGET) so deeply nested hostile
// input cannot blow up memory.
#include "stages/dedup/stage.h"

#include <unordered_map>
#include <utility>

#include "hash/keyed_hash.h"
#include "json/pointer.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "stages/sizing/simhash.h"
#include "stages/sizing/simhash_index.h"
#include "text/char_class.h"
#include "text/join.h"
#include "text/lex_words.h"
#include "text/line_kinds.h"
#include "text/lines.h"
#include "text/structured_segment.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::dedup {
namespace {

// Block texts are kept while their total size stays below this many times the
// input's size (plus a floor); past it, further blocks keep their unique placeholders
// and so are never merged, which only leaves text in place.
constexpr size_t SIGNATURE_BUDGET_FACTOR = 4;
constexpr size_t SIGNATURE_BUDGET_FLOOR = 1 << 16;

std::string count_mark(std::string_view line, size_t count) {
  return std::string(line) + " [\u00d7" + std::to_string(count) + "]";
}

std::string unmatched(size_t index) { return std::string("\0unmatched:", 11) + std::to_string(index); }

bool is_name_char(char32_t c) { return text::is_alphanumeric(c) || c == '-' || c == '.' || c == ':' || c == '_'; }

// The length in bytes of the tag name at the start of `text`; 0 when there is none.
size_t tag_name_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const text::Decoded d = text::decode_at(text, i);
    if (!is_name_char(d.code_point)) break;
    if (i == 0 && !(text::is_alphabetic(d.code_point) || d.code_point == '_')) return 0;
    i += d.length;
  }
  return i;
}

bool all_white_space(std::string_view text) { return text::trim_white_space(text).empty(); }

bool starts_with_white_space(std::string_view text) {
  return !text.empty() && text::is_white_space(text::decode_at(text, 0).code_point);
}

struct Tag {
  std::string_view name;
  bool closing;
};

// The tag a trimmed line consists of, when it is an opening or closing block tag.
std::optional<Tag> parse_tag(std::string_view line) {
  if (line.size() < 3 || line.front() != '<' || line.back() != '>') return std::nullopt;
  const bool closing = line[1] == '/';
  const std::string_view inner = line.substr(closing ? 2 : 1, line.size() - (closing ? 3 : 2));
  const size_t name_length = tag_name_length(inner);
  if (name_length == 0) return std::nullopt;
  const std::string_view rest = inner.substr(name_length);
  if (closing) {
    if (!all_white_space(rest)) return std::nullopt;
  } else if (!rest.empty()) {
    if (!starts_with_white_space(rest) || rest.find_first_of("<>") != std::string_view::npos) return std::nullopt;
    const std::string_view attributes = text::trim_white_space(rest);
    if (!attributes.empty() && attributes.back() == '/') return std::nullopt;  // self-closing
  }
  return Tag{inner.substr(0, name_length), closing};
}

// The block signatures of the lines that have one (tag lines), by line index: most
// texts have none, and a text of millions of lines must not pay for one per line.
class Signatures {
 public:
  const std::optional<std::string>* at(size_t line) const {
    const auto it = by_line_.find(line);
    return it != by_line_.end() ? &it->second : &NONE;
  }
  void set(size_t line, std::string signature) { by_line_[line] = std::move(signature); }

 private:
  static inline const std::optional<std::string> NONE;
  std::unordered_map<size_t, std::optional<std::string>> by_line_;
};

Signatures sparse_block_signatures(const std::vector<std::string_view>& lines);

// Keyed per process (hash/keyed_hash.h): the lines are the input's, so a fixed hash
// would let the input put them all in one bucket.
struct PairHash {
  size_t operator()(const std::pair<std::string_view, const std::optional<std::string>*>& key) const {
    return hash::keyed_pair_hash(key.first, key.second->has_value() ? std::string_view(**key.second) : "");
  }
};
struct PairEqual {
  bool operator()(const std::pair<std::string_view, const std::optional<std::string>*>& a,
                  const std::pair<std::string_view, const std::optional<std::string>*>& b) const {
    return a.first == b.first && *a.second == *b.second;
  }
};

// Headings and fence lines carry a document's structure: they are never merged.
bool is_structural(text::LineKind kind) { return kind == text::LineKind::Heading || kind == text::LineKind::Fence; }

// The number of lines from `i` on that repeat line i exactly (text and signature).
size_t identical_run(const std::vector<std::string_view>& lines, const Signatures& signatures, size_t i) {
  size_t run = 1;
  while (i + run < lines.size() && lines[i + run] == lines[i] && *signatures.at(i + run) == *signatures.at(i)) ++run;
  return run;
}

std::string merge_adjacent(const std::vector<std::string_view>& lines, const Signatures& signatures,
                           const std::vector<text::LineKind>& kinds) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size();) {
    if (text::trim_white_space(lines[i]).empty() || is_structural(kinds[i])) {
      out.emplace_back(lines[i++]);
      continue;
    }
    const size_t run = identical_run(lines, signatures, i);
    out.push_back(run > 1 ? count_mark(lines[i], run) : std::string(lines[i]));
    i += run;
  }
  return text::join(out, "\n");
}

struct Group {
  size_t count;
};

// Ordinary text: headings and fences stay as they are, code merges only runs of
// adjacent copies (like structured text), every other line joins its group.
std::optional<std::string> merge_groups(const std::vector<std::string_view>& lines, const Signatures& signatures,
                                        const std::vector<text::LineKind>& kinds, const DedupSettings& settings) {
  using Key = std::pair<std::string_view, const std::optional<std::string>*>;
  std::unordered_map<Key, size_t, PairHash, PairEqual> group_of_pair;
  std::vector<Group> groups;
  sizing::SimhashIndex near_groups(settings.dedup_near_max_distance);  // groups with a SimHash
  std::vector<size_t> group_of_line(lines.size(), SIZE_MAX);
  std::vector<size_t> code_run(lines.size(), 1);  // 0: a later copy inside a run of code
  bool any_repeat = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (text::trim_white_space(lines[i]).empty() || is_structural(kinds[i])) continue;
    if (kinds[i] == text::LineKind::Code) {
      size_t run = identical_run(lines, signatures, i);
      while (run > 1 && kinds[i + run - 1] != text::LineKind::Code) --run;
      code_run[i] = run;
      for (size_t j = i + 1; j < i + run; ++j) code_run[j] = 0;
      any_repeat = any_repeat || run > 1;
      i += run - 1;
      continue;
    }
    const Key key{lines[i], signatures.at(i)};
    size_t group = SIZE_MAX;
    if (const auto it = group_of_pair.find(key); it != group_of_pair.end()) {
      group = it->second;
    } else {
      uint64_t simhash = 0;
      const bool computed = settings.dedup_near && !signatures.at(i)->has_value();
      if (computed) {
        simhash = sizing::word_simhash(text::lex_words(lines[i]));
        group = near_groups.first_within(simhash).value_or(SIZE_MAX);
      }
      if (group == SIZE_MAX) {
        group = groups.size();
        groups.push_back({0});
        if (computed) near_groups.add(simhash, group);
      }
      group_of_pair.emplace(key, group);
    }
    group_of_line[i] = group;
    if (++groups[group].count > 1) any_repeat = true;
  }
  if (!any_repeat) return std::nullopt;

  std::vector<bool> written(groups.size(), false);
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t g = group_of_line[i];
    if (code_run[i] == 0) continue;
    if (g == SIZE_MAX) {
      out.push_back(code_run[i] > 1 ? count_mark(lines[i], code_run[i]) : std::string(lines[i]));
    } else if (!written[g]) {
      written[g] = true;
      out.push_back(groups[g].count > 1 ? count_mark(lines[i], groups[g].count) : std::string(lines[i]));
    }
  }
  return text::join(out, "\n");
}

class DedupStage final : public gate::Transform {
 public:
  explicit DedupStage(DedupSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "dedup"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }
  bool discards_content() const override { return true; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    return provider::rewrite_compressible(request, provider,
                                          [this](const std::string& text) { return dedup_text(text, settings_); });
  }

 private:
  DedupSettings settings_;
};

}  // namespace

std::unique_ptr<gate::Transform> make_dedup_stage(DedupSettings settings) {
  return std::make_unique<DedupStage>(settings);
}

namespace {

Signatures sparse_block_signatures(const std::vector<std::string_view>& lines) {
  Signatures signatures;
  std::vector<size_t> offset;  // offset[i]: bytes of lines before i, "\n" each; built at the first tag
  size_t budget = 0;
  std::vector<std::pair<std::string_view, size_t>> open;  // (name, line index)
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<Tag> tag = parse_tag(text::trim_white_space(lines[i]));
    if (!tag) continue;
    if (offset.empty()) {
      offset.assign(lines.size() + 1, 0);
      for (size_t k = 0; k < lines.size(); ++k) offset[k + 1] = offset[k] + lines[k].size() + 1;
      budget = SIGNATURE_BUDGET_FLOOR + SIGNATURE_BUDGET_FACTOR * offset.back();
    }
    signatures.set(i, unmatched(i));
    if (!tag->closing) {
      open.emplace_back(tag->name, i);
      continue;
    }
    if (open.empty() || open.back().first != tag->name) continue;
    const size_t start = open.back().second;
    open.pop_back();
    const size_t block_size = offset[i + 1] - offset[start];
    if (2 * block_size > budget) continue;  // keeps both placeholders
    budget -= 2 * block_size;
    std::string block;
    block.reserve(block_size);
    for (size_t j = start; j <= i; ++j) {
      if (j > start) block += '\n';
      block += lines[j];
    }
    signatures.set(start, block);
    signatures.set(i, std::move(block));
  }
  return signatures;
}

}  // namespace

std::vector<std::optional<std::string>> block_signatures(const std::vector<std::string_view>& lines) {
  const Signatures sparse = sparse_block_signatures(lines);
  std::vector<std::optional<std::string>> signatures(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) signatures[i] = *sparse.at(i);
  return signatures;
}

std::string dedup_text(std::string_view text, const DedupSettings& settings) {
  const std::vector<std::string_view> lines = text::split_lines(text);
  if (lines.size() <= 1) return std::string(text);
  const Signatures signatures = sparse_block_signatures(lines);
  const std::vector<text::LineKind> kinds = text::line_kinds(lines);
  if (text::is_structured_segment(text)) return merge_adjacent(lines, signatures, kinds);
  std::optional<std::string> merged = merge_groups(lines, signatures, kinds, settings);
  return merged ? std::move(*merged) : std::string(text);
}

}  // namespace quarnex_core::stages::dedup
