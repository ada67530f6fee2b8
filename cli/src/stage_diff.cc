// Texts are aligned by a longest-common-subsequence table over their lines, after the
// common first and last lines are set aside, so a stage that trims the middle of a long
// log costs only the changed middle. Arrays are aligned the same way over their items
// (equal items match); between two matched items, an unmatched item is paired with the
// next unmatched item of the same kind (same role, type and name) and compared member
// by member, so that an edited message stays one section even when the stage also
// inserted or dropped others.
#include "stage_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "json/pointer.h"
#include "json/print.h"
#include "text/utf8.h"

namespace quarnex_cli {
namespace {

using quarnex_core::json::Array;
using quarnex_core::json::Value;

constexpr size_t MAX_ALIGNED_PAIRS = 1'000'000;
constexpr size_t MAX_SHOWN_REMOVED_VALUE = 400;  // bytes of a removed non-text value

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Which items of `a` and `b` match, as pairs of indices in increasing order, by a
// longest common subsequence under `equal`; empty when the table would be too large.
template <typename T, typename Eq>
std::vector<std::pair<size_t, size_t>> align(const std::vector<T>& a, const std::vector<T>& b, Eq equal) {
  std::vector<std::pair<size_t, size_t>> pairs;
  const size_t n = a.size(), m = b.size();
  if (n == 0 || m == 0 || n > MAX_ALIGNED_PAIRS / m) return pairs;
  // table[i][j]: LCS length of a[i..] and b[j..].
  std::vector<uint32_t> table((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      at(i, j) = equal(a[i], b[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (equal(a[i], b[j])) {
      pairs.emplace_back(i++, j++);
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

struct DiffLine {
  char mark;  // '-', '+' or ' '
  std::string_view text;
};

std::string render(const std::vector<DiffLine>& lines) {
  std::string out;
  const size_t n = lines.size();
  size_t i = 0;
  while (i < n) {
    if (lines[i].mark != ' ') {
      out += lines[i].mark;
      out += ' ';
      out += lines[i].text;
      out += '\n';
      ++i;
      continue;
    }
    size_t run_end = i;
    while (run_end < n && lines[run_end].mark == ' ') ++run_end;
    const size_t keep_head = i == 0 ? 0 : DIFF_CONTEXT_LINES;
    const size_t keep_tail = run_end == n ? 0 : DIFF_CONTEXT_LINES;
    const size_t run = run_end - i;
    if (run <= keep_head + keep_tail + 1) {
      for (; i < run_end; ++i) out += "  " + std::string(lines[i].text) + "\n";
      continue;
    }
    for (size_t k = 0; k < keep_head; ++k) out += "  " + std::string(lines[i + k].text) + "\n";
    out += "  \u2026 " + std::to_string(run - keep_head - keep_tail) + " unchanged lines\n";
    for (size_t k = run_end - keep_tail; k < run_end; ++k) out += "  " + std::string(lines[k].text) + "\n";
    i = run_end;
  }
  return out;
}

std::string shown_value(const Value& value, bool whole) {
  std::string text = value.is_string() ? value.as_string() : quarnex_core::json::to_compact(value);
  if (whole || text.size() <= MAX_SHOWN_REMOVED_VALUE) return text;
  const size_t cut = quarnex_core::text::prefix_on_char_boundary(text, MAX_SHOWN_REMOVED_VALUE);
  return text.substr(0, cut) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

class DocumentDiff {
 public:
  explicit DocumentDiff(std::string_view stage) : stage_(stage) {}

  void compare(const Value& before, const Value& after, const std::string& pointer) {
    if (before == after) return;
    if (before.is_string() && after.is_string()) {
      section(pointer, "");
      out_ += text_diff(before.as_string(), after.as_string());
    } else if (before.is_object() && after.is_object()) {
      compare_objects(before, after, pointer);
    } else if (before.is_array() && after.is_array()) {
      compare_arrays(before.as_array(), after.as_array(), pointer);
    } else {
      section(pointer, " (changed)");
      out_ += "- " + shown_value(before, false) + "\n+ " + shown_value(after, true) + "\n";
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void section(const std::string& pointer, std::string_view what) {
    out_ +=
        "=== " + std::string(stage_) + ": " + (pointer.empty() ? "(whole body)" : pointer) + std::string(what) + "\n";
  }

  // Added values are shown whole (they are what the model will read); removed values
  // are shortened unless they are text.
  void added(const Value& value, const std::string& pointer) {
    section(pointer, " (added)");
    lines("+ ", shown_value(value, true));
  }
  void removed(const Value& value, const std::string& pointer) {
    section(pointer, " (removed)");
    lines("- ", shown_value(value, value.is_string()));
  }
  void lines(std::string_view mark, const std::string& text) {
    for (std::string_view line : split_lines(text)) {
      out_ += mark;
      out_ += line;
      out_ += '\n';
    }
  }

  void compare_objects(const Value& before, const Value& after, const std::string& pointer) {
    for (const auto& member : before.as_object()) {
      std::string child = pointer;
      quarnex_core::json::append_token(child, member.key);
      const Value* other = after.get(member.key);
      if (other == nullptr) {
        removed(member.value, child);
      } else {
        compare(member.value, *other, child);
      }
    }
    for (const auto& member : after.as_object()) {
      if (before.get(member.key) != nullptr) continue;
      std::string child = pointer;
      quarnex_core::json::append_token(child, member.key);
      added(member.value, child);
    }
  }

  // The same items in another order (the cache stage sorts tools).
  static bool is_reordering(const Array& a, const Array& b) {
    if (a.size() != b.size() || a.size() > 1000) return false;
    std::vector<bool> used(a.size(), false);
    for (const Value& item : b) {
      size_t k = 0;
      while (k < a.size() && (used[k] || !(a[k] == item))) ++k;
      if (k == a.size()) return false;
      used[k] = true;
    }
    return true;
  }

  void compare_arrays(const Array& a, const Array& b, const std::string& pointer) {
    if (is_reordering(a, b)) {
      section(pointer, " (same items, reordered)");
      return;
    }
    std::vector<std::pair<size_t, size_t>> anchors;
    if (a.size() != b.size()) anchors = align(a, b, [](const Value& x, const Value& y) { return x == y; });
    anchors.emplace_back(a.size(), b.size());
    size_t i = 0, j = 0;
    for (const auto& [ai, bj] : anchors) {
      // Unmatched runs a[i..ai) and b[j..bj): an item of b is the edited form of the
      // next item of a with the same kind, earlier items of a were removed; an item of
      // b with no such partner was added.
      for (; j < bj; ++j) {
        size_t k = i;
        while (k < ai && kind(a[k]) != kind(b[j])) ++k;
        if (k == ai) {
          added(b[j], item(pointer, j));
          continue;
        }
        for (; i < k; ++i) removed(a[i], item(pointer, i));
        compare(a[i], b[j], item(pointer, j));
        ++i;
      }
      for (; i < ai; ++i) removed(a[i], item(pointer, i));
      i = ai + 1;
      j = bj + 1;
    }
  }

  // What an array item is, for pairing an edited item with its original: the JSON
  // type, and for objects the "role", "type" and "name" members that are strings.
  static std::string kind(const Value& value) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(value.type())));
    if (!value.is_object()) return key;
    for (const char* member : {"role", "type", "name"}) {
      const Value* v = value.get(member);
      key += '\0';
      if (v != nullptr && v->is_string()) key += v->as_string();
    }
    return key;
  }

  static std::string item(const std::string& pointer, size_t index) {
    std::string child = pointer;
    quarnex_core::json::append_index(child, index);
    return child;
  }

  std::string_view stage_;
  std::string out_;
};

}  // namespace

std::string text_diff(std::string_view before, std::string_view after) {
  std::vector<std::string_view> a = split_lines(before);
  std::vector<std::string_view> b = split_lines(after);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;

  std::vector<DiffLine> lines;
  for (size_t k = 0; k < head; ++k) lines.push_back({' ', a[k]});
  std::vector<std::string_view> mid_a(a.begin() + head, a.end() - tail);
  std::vector<std::string_view> mid_b(b.begin() + head, b.end() - tail);
  auto anchors = align(mid_a, mid_b, [](std::string_view x, std::string_view y) { return x == y; });
  anchors.emplace_back(mid_a.size(), mid_b.size());
  size_t i = 0, j = 0;
  for (const auto& [ai, bj] : anchors) {
    for (; i < ai; ++i) lines.push_back({'-', mid_a[i]});
    for (; j < bj; ++j) lines.push_back({'+', mid_b[j]});
    if (ai < mid_a.size()) lines.push_back({' ', mid_a[ai]});
    i = ai + 1;
    j = bj + 1;
  }
  for (size_t k = a.size() - tail; k < a.size(); ++k) lines.push_back({' ', a[k]});
  return render(lines);
}

std::string document_diff(std::string_view stage, const Value& before, const Value& after) {
  DocumentDiff diff(stage);
  diff.compare(before, after, "");
  return diff.take();
}

}  // namespace quarnex_cli
