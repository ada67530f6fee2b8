// Minifying works line by line. The parse marks the protected ranges (every node whose
// kind names a string or a heredoc, at any depth); a line that overlaps one is copied
// whole, any other line loses its leading whitespace and disappears when nothing is
// left. Line breaks are kept, so statements that end at a line break stay apart. The
// ranges are merged and swept once in order, so hostile code with many strings costs
// linear time.
#include "stages/skeleton/minify_code.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "stages/skeleton/fenced_code.h"
#include "stages/skeleton/syntax_tree.h"

namespace quarnex_core::stages::skeleton {

namespace {

struct Range {
  size_t start, end;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The protected ranges, sorted and merged where they overlap or touch.
std::vector<Range> protected_ranges(TSNode root) {
  std::vector<Range> ranges;
  walk(root, [&](TSNode node) {
    const std::string_view kind = node_kind(node);
    if (kind.find("string") != std::string_view::npos || kind.find("heredoc") != std::string_view::npos) {
      const size_t start = ts_node_start_byte(node);
      const size_t end = ts_node_end_byte(node);
      if (start < end) ranges.push_back({start, end});
    }
    return true;
  });
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

class MinifyCodeStage final : public gate::Transform {
 public:
  std::string_view name() const override { return "minify-code"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    rewrite_fenced_code(request, provider, [](const FencedBlock& b) { return minify_code(b.code, *b.spec); });
    return Ok{};
  }
};

}  // namespace

std::unique_ptr<gate::Transform> make_minify_code_stage() { return std::make_unique<MinifyCodeStage>(); }

std::string minify_code(std::string_view code, const LangSpec& spec) {
  if (!spec.minify) return std::string(code);
  const std::optional<SyntaxTree> tree = SyntaxTree::parse(code, spec);
  if (!tree) return std::string(code);
  const std::vector<Range> ranges = protected_ranges(tree->root());

  std::string out;
  out.reserve(code.size());
  size_t next_range = 0;
  for (size_t start = 0; start < code.size();) {
    const size_t newline = code.find('\n', start);
    const size_t end = newline == std::string_view::npos ? code.size() : newline + 1;
    const std::string_view line = code.substr(start, end - start);
    // Ranges ending at or before this line's start cannot touch this or later lines.
    while (next_range < ranges.size() && ranges[next_range].end <= start) ++next_range;
    const bool is_protected = next_range < ranges.size() && ranges[next_range].start < end;
    start = end;
    if (is_protected) {
      out += line;
      continue;
    }
    size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    if (first == line.size() || line[first] == '\n') continue;
    out += line.substr(first);
  }
  return out;
}

}  // namespace quarnex_core::stages::skeleton
