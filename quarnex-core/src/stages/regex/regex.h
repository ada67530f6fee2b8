// The regular-expression layer every stage uses: linear-time matching (RE2, never a
// backtracking engine, since tool outputs and documents are untrusted) with Unicode
// meanings of \d, \s, \w and \b, and leftmost-first semantics with lazy repetition.
//
// A Regex is immutable after compilation and may be used from any number of threads
// at once. Process-wide patterns are declared as LazyRegex constants: each compiles
// on first use (exactly once, whichever thread gets there first) and lives until the
// process ends.
//
// Word boundaries: RE2 only knows ASCII ones. On text that is all ASCII the two
// agree, and the pattern runs as RE2 wrote it. Otherwise the pattern runs with each
// \b and \B relaxed to an empty marker group; a match whose markers do not sit where
// the assertion holds (judged by the characters on both sides) is dropped and the
// search goes on from the next character after its start. Where alternatives of one
// pattern start at the same place and only a later one satisfies the boundaries, the
// first one decides; an assertion inside a repetition is checked at its last pass.
// Each search (a find_at call, or a whole for_each/replace_all scan) may drop at most
// BOUNDARY_RETRY_BUDGET such matches; past that it goes on with ASCII boundaries, so
// that hostile text (many long candidate matches that each fail a boundary) costs
// linear time instead of quadratic.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace re2 {
class RE2;
}

namespace quarnex_core::stages::regex {

// One match: byte offsets into the searched text.
class Match {
 public:
  static constexpr size_t NONE = static_cast<size_t>(-1);
  struct Span {
    size_t start = NONE;
    size_t end = NONE;
  };

  Match(std::string_view text, std::vector<Span> groups) : text_(text), groups_(std::move(groups)) {}

  size_t start() const { return groups_[0].start; }
  size_t end() const { return groups_[0].end; }
  std::string_view str() const { return group(0); }
  // Group i's text; empty when the group took no part in the match.
  std::string_view group(size_t i) const;
  bool matched(size_t i) const { return i < groups_.size() && groups_[i].start != NONE; }
  const Span& span(size_t i) const { return groups_[i]; }
  size_t group_count() const { return groups_.size(); }

 private:
  std::string_view text_;
  std::vector<Span> groups_;  // [0] is the whole match
};

class Regex {
 public:
  static constexpr size_t BOUNDARY_RETRY_BUDGET = 64;

  static Result<Regex> compile(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // The leftmost match that starts at or after byte `pos` (the text before `pos`
  // still counts as context for ^ and \b).
  std::optional<Match> find_at(std::string_view text, size_t pos = 0) const;
  bool is_match(std::string_view text) const { return find_at(text).has_value(); }

  // Calls `visit(const Match&)` for every non-overlapping match, left to right. An
  // empty match moves the search one character on.
  template <typename Visit>
  void for_each(std::string_view text, Visit&& visit) const {
    Scan scan(*this, text);
    while (const std::optional<Match> m = scan.next()) visit(*m);
  }

  // The text with every non-overlapping match replaced by `replace(const Match&)`.
  template <typename Replace>
  std::string replace_all(std::string_view text, Replace&& replace) const {
    std::string out;
    size_t copied = 0;
    for_each(text, [&](const Match& m) {
      out.append(text, copied, m.start() - copied);
      out += replace(m);
      copied = m.end();
    });
    if (copied == 0) return std::string(text);
    out.append(text, copied, std::string_view::npos);
    return out;
  }

  // Capturing groups of the pattern as written, not counting the whole match.
  size_t group_count() const { return relaxed_group_.size() - 1; }

 private:
  class Scan {
   public:
    Scan(const Regex& regex, std::string_view text);
    std::optional<Match> next();

   private:
    const Regex& regex_;
    std::string_view text_;
    bool ascii_;
    size_t pos_ = 0;
    bool done_ = false;
    size_t retries_left_;
  };

  Regex() = default;
  std::optional<Match> find_from(std::string_view text, size_t pos, bool ascii, size_t& retries_left) const;
  std::optional<Match> find_checked(std::string_view text, size_t pos, size_t& retries_left) const;
  std::optional<Match> find_plain(std::string_view text, size_t pos) const;

  std::unique_ptr<re2::RE2> plain_;    // Unicode classes, native \b: for ASCII text
  std::unique_ptr<re2::RE2> relaxed_;  // \b as marker groups; null without markers
  std::vector<int> relaxed_group_;
  std::vector<std::pair<int, bool>> markers_;  // (relaxed group, wants a boundary)
};

// A pattern constant compiled on first use. Declare as
//   constinit LazyRegex NAME("pattern");
// An invalid constant is a programming error: it aborts with a message on first use.
class LazyRegex {
 public:
  constexpr explicit LazyRegex(const char* pattern) : pattern_(pattern) {}
  LazyRegex(const LazyRegex&) = delete;
  LazyRegex& operator=(const LazyRegex&) = delete;

  const Regex& get() const;
  const Regex& operator*() const { return get(); }
  const Regex* operator->() const { return &get(); }

 private:
  const char* pattern_;
  mutable std::once_flag once_;
  mutable const Regex* compiled_ = nullptr;  // never freed
};

}  // namespace quarnex_core::stages::regex
