/*
 * Compiles each pattern into up to two RE2 programs and picks one per search. compile runs
 * translate, always builds the plain program with RE2's own boundaries, and builds the relaxed
 * program only when the pattern has \b or \B markers. A search on all-ASCII text, or without a
 * relaxed program, goes straight to find_plain; otherwise find_checked matches the relaxed
 * program, tests each marker against the text and retries after rejected matches. The retry
 * counter is passed by reference, so a Scan shares one budget across all its matches, and once it
 * reaches zero every later match of that scan is plain.
 */
#include "stages/regex/regex.h"

#include <re2/re2.h>

#include <cstdlib>

#include "diagnostics.h"
#include "stages/regex/unicode_syntax.h"
#include "text/utf8.h"

namespace quarnex_core::stages::regex {
namespace {

// DFA cache per pattern. Unicode classes under (?i) make large automata; with too
// little memory RE2 falls back to its (still linear, but slower) NFA.
constexpr int64_t MAX_MEM = 32 << 20;

RE2::Options options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingUTF8);
  o.set_log_errors(false);
  o.set_max_mem(MAX_MEM);
  return o;
}

// Steps over one UTF-8 character: from the lead byte of é (C3 A9) it skips the continuation byte
// and returns pos + 2.
size_t next_char(std::string_view text, size_t pos) {
  ++pos;
  while (pos < text.size() && text::is_continuation_byte(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

// Whether the characters before and after byte `q` differ in being word characters.
// Ill-formed bytes read as U+FFFD, which is not a word character.
bool word_boundary_at(std::string_view text, size_t q) {
  const bool before = q > 0 && is_word_char(text::decode_before(text, q).code_point);
  const bool after = q < text.size() && is_word_char(text::decode_at(text, q).code_point);
  return before != after;
}

// The end of the run of word characters that starts at `pos` (pos itself when the
// character there is not one).
size_t end_of_word_run(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    const text::Decoded d = text::decode_at(text, pos);
    if (!is_word_char(d.code_point)) break;
    pos += d.length;
  }
  return pos;
}

// RE2 leaves a group that took no part with null data, giving the empty NONE span; otherwise the
// offset comes from pointer subtraction, since every piece points into the searched buffer.
Match::Span span_of(std::string_view text, const re2::StringPiece& piece) {
  if (piece.data() == nullptr) return {};
  const size_t start = static_cast<size_t>(piece.data() - text.data());
  return {start, start + piece.size()};
}

}  // namespace

std::string_view Match::group(size_t i) const {
  if (!matched(i)) return {};
  return text_.substr(groups_[i].start, groups_[i].end - groups_[i].start);
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern) {
  Result<TranslatedPattern> translated = translate(pattern);
  QUARNEX_TRY_CONTEXT(translated, "invalid pattern");
  Regex regex;
  // The plain program keeps the caller's group numbering, because only marker groups differ
  // between the two programs.
  regex.plain_ = std::make_unique<re2::RE2>(translated->ascii_boundaries, options());
  if (!regex.plain_->ok()) return Error("invalid pattern: " + regex.plain_->error());
  regex.relaxed_group_ = translated->relaxed_group;
  if (!translated->markers.empty()) {
    regex.relaxed_ = std::make_unique<re2::RE2>(translated->relaxed, options());
    if (!regex.relaxed_->ok()) return Error("invalid pattern: " + regex.relaxed_->error());
    for (const BoundaryMarker& m : translated->markers) regex.markers_.emplace_back(m.group, m.at_boundary);
  }
  return regex;
}

std::optional<Match> Regex::find_at(std::string_view text, size_t pos) const {
  size_t retries_left = BOUNDARY_RETRY_BUDGET;
  // Each call starts with a fresh retry budget.
  return find_from(text, pos, relaxed_ == nullptr || text::is_ascii(text), retries_left);
}

std::optional<Match> Regex::find_from(std::string_view text, size_t pos, bool ascii, size_t& retries_left) const {
  if (pos > text.size()) return std::nullopt;
  // Relaxed matching is used only while retries remain; at zero the search falls to the plain
  // program.
  if (!ascii && relaxed_ != nullptr && retries_left > 0) return find_checked(text, pos, retries_left);
  return find_plain(text, pos);
}

std::optional<Match> Regex::find_plain(std::string_view text, size_t pos) const {
  if (pos > text.size()) return std::nullopt;
  // n is 1 plus the pattern's own groups, so RE2 fills the whole match and every original group.
  const size_t n = relaxed_group_.size();
  std::vector<re2::StringPiece> pieces(n);
  const re2::StringPiece subject(text.data(), text.size());
  if (!plain_->Match(subject, pos, text.size(), RE2::UNANCHORED, pieces.data(), static_cast<int>(n))) {
    return std::nullopt;
  }
  std::vector<Match::Span> spans(n);
  for (size_t i = 0; i < n; ++i) spans[i] = span_of(text, pieces[i]);
  return Match(text, std::move(spans));
}

std::optional<Match> Regex::find_checked(std::string_view text, size_t pos, size_t& retries_left) const {
  // Here every group is requested, markers included, since their positions must be checked.
  const int n = 1 + relaxed_->NumberOfCapturingGroups();
  std::vector<re2::StringPiece> pieces(static_cast<size_t>(n));
  const re2::StringPiece subject(text.data(), text.size());
  while (pos <= text.size()) {
    if (!relaxed_->Match(subject, pos, text.size(), RE2::UNANCHORED, pieces.data(), n)) {
      return std::nullopt;
    }
    bool holds = true;
    bool failed_leading_boundary = false;
    const Match::Span whole = span_of(text, pieces[0]);
    for (const auto& [group, wants_boundary] : markers_) {
      const Match::Span at = span_of(text, pieces[static_cast<size_t>(group)]);
      // A marker inside an alternative that was not taken has no position and is not checked.
      if (at.start != Match::NONE && word_boundary_at(text, at.start) != wants_boundary) {
        holds = false;
        // Example: \bfoo on "éfoo" matches the relaxed ()foo at byte 2; é before and f after are
        // both word characters, so the leading boundary fails and the search resumes at byte 5,
        // the end of the run, where nothing matches.
        failed_leading_boundary = wants_boundary && at.start == whole.start;
        break;
      }
    }
    if (holds) {
      // Marker groups are dropped by mapping each original group through relaxed_group_.
      std::vector<Match::Span> spans(relaxed_group_.size());
      for (size_t i = 0; i < spans.size(); ++i) {
        spans[i] = span_of(text, pieces[static_cast<size_t>(relaxed_group_[i])]);
      }
      return Match(text, std::move(spans));
    }
    // A rejected match that starts at the end of the text leaves no later start to try.
    if (whole.start >= text.size()) return std::nullopt;
    // A boundary wanted where the match starts cannot hold anywhere inside the same run
    // of word characters: go on from the run's end.
    pos = failed_leading_boundary ? std::max(end_of_word_run(text, whole.start), next_char(text, whole.start))
                                  : next_char(text, whole.start);
    // Out of retries: the rest of this search uses ASCII boundaries (see the header).
    if (--retries_left == 0) return find_plain(text, pos);
  }
  return std::nullopt;
}

Regex::Scan::Scan(const Regex& regex, std::string_view text)
    : regex_(regex),
      text_(text),
      ascii_(regex.relaxed_ == nullptr || text::is_ascii(text)),
      retries_left_(BOUNDARY_RETRY_BUDGET) {}

// An empty match moves the scan on one character so it cannot repeat, and one at the very end
// finishes the scan: x* on "ab" yields empty matches at 0, 1 and 2.
std::optional<Match> Regex::Scan::next() {
  if (done_) return std::nullopt;
  std::optional<Match> m = regex_.find_from(text_, pos_, ascii_, retries_left_);
  if (!m) {
    done_ = true;
    return std::nullopt;
  }
  if (m->end() > m->start()) {
    pos_ = m->end();
  } else if (m->end() < text_.size()) {
    pos_ = next_char(text_, m->end());
  } else {
    done_ = true;
  }
  return m;
}

const Regex& LazyRegex::get() const {
  // call_once makes later callers wait for the first compilation, so compiled_ is set before any
  // of them reads it; an invalid constant aborts instead of returning.
  std::call_once(once_, [this] {
    Result<Regex> compiled = Regex::compile(pattern_);
    if (!compiled.ok()) {
      diagnostics::write_formatted("quarnex: built-in pattern %s: %s\n", pattern_, compiled.error().full().c_str());
      std::abort();
    }
    compiled_ = new Regex(std::move(compiled).value());
  });
  return *compiled_;
}

}  // namespace quarnex_core::stages::regex
