// Hand-written scanners for the three split patterns.
//
// Each published pattern is an alternation tried left to right at the current
// position, with greedy repetition and backtracking (leftmost-first semantics). Each
// scanner below tries the same alternatives in the same order and resolves the
// backtracking in closed form while it reads a run once:
//   - `\s+(?!\S)`: a white-space run ending before a non-space character gives back its
//     last character (which then leads the next piece), unless the run is a single
//     character, when `\s+` takes it whole; a run reaching the end of the segment is
//     taken whole.
//   - `\s*[\r\n]+`: the white-space run up to and including its last CR or LF.
//   - o200k's `U*W+` (U = upper-case group, W = lower-case group; Lm, Lo and marks are
//     in both): the maximal U run followed by the maximal W run when a lower-case
//     letter follows the U run; otherwise the U run cut just after its last character
//     that is also in W; otherwise no match.
// Every alternative reads only forward from the piece start, so each piece costs a
// small constant times its length plus one character.
#include "tokenizer/pretokenizer.h"

#include "tokenizer/char_class.h"

namespace quarnex_core::tokenizer {
namespace {

constexpr size_t kNoMatch = static_cast<size_t>(-1);

struct Scanner {
  const char* base;
  const char* end;
  size_t size;

  CharInfo at(size_t pos) const { return decode_char(base + pos, end); }

  template <class Pred>
  size_t run_end(size_t pos, Pred pred) const {
    while (pos < size) {
      CharInfo c = at(pos);
      if (!pred(c.cls())) break;
      pos += c.len;
    }
    return pos;
  }

  // Up to three characters of class N.
  size_t digits_end(size_t pos) const {
    for (int n = 0; n < 3 && pos < size; ++n) {
      CharInfo c = at(pos);
      if (c.cls() != CharClass::kNumber) break;
      pos += c.len;
    }
    return pos;
  }

  // Bytes taken by the lower-case letter `lower` at pos (its upper case too when
  // folding, and U+017F LONG S for 's', which folds to 's'); 0 when absent.
  size_t letter_at(size_t pos, char lower, bool fold) const {
    if (pos >= size) return 0;
    char c = base[pos];
    if (c == lower) return 1;
    if (!fold) return 0;
    if (c == lower - ('a' - 'A')) return 1;
    if (lower == 's' && pos + 1 < size && static_cast<unsigned char>(c) == 0xC5 &&
        static_cast<unsigned char>(base[pos + 1]) == 0xBF) {
      return 2;
    }
    return 0;
  }

  // Length of one of 's 't 're 've 'm 'll 'd at pos, apostrophe included; 0 if none.
  size_t contraction(size_t pos, bool fold) const {
    if (pos >= size || base[pos] != '\'') return 0;
    size_t p = pos + 1;
    for (char single : {'s', 't', 'm', 'd'}) {
      if (size_t n = letter_at(p, single, fold)) return 1 + n;
    }
    static constexpr char kPairs[][2] = {{'r', 'e'}, {'v', 'e'}, {'l', 'l'}};
    for (const auto& pair : kPairs) {
      size_t n1 = letter_at(p, pair[0], fold);
      if (n1 == 0) continue;
      if (size_t n2 = letter_at(p + n1, pair[1], fold)) return 1 + n1 + n2;
    }
    return 0;
  }

  // The white-space alternatives, at a white-space character:
  // [\s*[\r\n]+ |] \s+(?!\S) | \s+
  size_t whitespace_piece(size_t i, bool newline_rule) const {
    size_t pos = i;
    size_t last_start = i;
    size_t after_newline = 0;
    while (pos < size) {
      CharInfo c = at(pos);
      if (!is_space(c.cls())) break;
      if (c.cls() == CharClass::kNewline) after_newline = pos + c.len;
      last_start = pos;
      pos += c.len;
    }
    if (newline_rule && after_newline != 0) return after_newline;
    if (pos == size || last_start == i) return pos;
    return last_start;
  }
};

bool is_number(CharClass k) { return k == CharClass::kNumber; }
bool in_upper_group(CharClass k) {
  return k == CharClass::kUpper || k == CharClass::kOtherLetter || k == CharClass::kMark;
}
bool in_lower_group(CharClass k) {
  return k == CharClass::kLower || k == CharClass::kOtherLetter || k == CharClass::kMark;
}

// 's|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+
size_t r50k_piece(const Scanner& s, size_t i) {
  CharInfo c = s.at(i);
  if (c.code == '\'') {
    if (size_t n = s.contraction(i, false)) return i + n;
  }
  size_t start = i;
  CharClass k = c.cls();
  if (c.code == ' ' && i + 1 < s.size) {
    CharClass next = s.at(i + 1).cls();
    if (!is_space(next)) {
      start = i + 1;
      k = next;
    }
  }
  if (is_letter(k)) return s.run_end(start, is_letter);
  if (is_number(k)) return s.run_end(start, is_number);
  if (is_symbol(k)) return s.run_end(start, is_symbol);
  return s.whitespace_piece(i, false);
}

// ` ?[^\s\p{L}\p{N}]+` followed by any run of the tail bytes; kNoMatch if absent.
size_t symbol_piece(const Scanner& s, size_t i, CharInfo c, bool slash_tail) {
  size_t start = i;
  CharClass k = c.cls();
  if (c.code == ' ' && i + 1 < s.size) {
    CharClass next = s.at(i + 1).cls();
    if (is_symbol(next)) {
      start = i + 1;
      k = next;
    }
  }
  if (!is_symbol(k)) return kNoMatch;
  size_t e = s.run_end(start, is_symbol);
  while (e < s.size && (s.base[e] == '\r' || s.base[e] == '\n' || (slash_tail && s.base[e] == '/'))) ++e;
  return e;
}

// (?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}{1,3}|
// ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+
size_t cl100k_piece(const Scanner& s, size_t i) {
  CharInfo c = s.at(i);
  CharClass k = c.cls();
  if (c.code == '\'') {
    if (size_t n = s.contraction(i, true)) return i + n;
  }
  if (is_letter(k)) return s.run_end(i, is_letter);
  size_t after = i + c.len;
  if (!is_number(k) && k != CharClass::kNewline && after < s.size && is_letter(s.at(after).cls())) {
    return s.run_end(after, is_letter);
  }
  if (is_number(k)) return s.digits_end(i);
  if (size_t e = symbol_piece(s, i, c, false); e != kNoMatch) return e;
  return s.whitespace_piece(i, true);
}

// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+(?i:'s|...)? from start.
size_t o200k_lower_word(const Scanner& s, size_t start) {
  size_t u = start;
  size_t after_lower = 0;
  while (u < s.size) {
    CharInfo c = s.at(u);
    if (!in_upper_group(c.cls())) break;
    if (in_lower_group(c.cls())) after_lower = u + c.len;
    u += c.len;
  }
  size_t e;
  if (u < s.size && s.at(u).cls() == CharClass::kLower) {
    e = s.run_end(u, in_lower_group);
  } else if (after_lower != 0) {
    e = after_lower;
  } else {
    return kNoMatch;
  }
  return e + s.contraction(e, true);
}

// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*(?i:'s|...)? from start.
size_t o200k_upper_word(const Scanner& s, size_t start) {
  size_t u = s.run_end(start, in_upper_group);
  if (u == start) return kNoMatch;
  size_t e = s.run_end(u, in_lower_group);
  return e + s.contraction(e, true);
}

// [^\r\n\p{L}\p{N}]?<lower word>|[^\r\n\p{L}\p{N}]?<upper word>|\p{N}{1,3}|
// ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+
size_t o200k_piece(const Scanner& s, size_t i) {
  CharInfo c = s.at(i);
  CharClass k = c.cls();
  bool prefix = !is_letter(k) && !is_number(k) && k != CharClass::kNewline;
  bool wordlike = is_letter(k) || k == CharClass::kMark;
  size_t after = i + c.len;
  for (auto word : {o200k_lower_word, o200k_upper_word}) {
    if (prefix) {
      if (size_t e = word(s, after); e != kNoMatch) return e;
    }
    if (wordlike) {
      if (size_t e = word(s, i); e != kNoMatch) return e;
    }
  }
  if (is_number(k)) return s.digits_end(i);
  if (size_t e = symbol_piece(s, i, c, true); e != kNoMatch) return e;
  return s.whitespace_piece(i, true);
}

}  // namespace

size_t next_piece(PatternKind kind, std::string_view text, size_t pos) {
  Scanner s{text.data(), text.data() + text.size(), text.size()};
  switch (kind) {
    case PatternKind::kR50k:
      return r50k_piece(s, pos);
    case PatternKind::kCl100k:
      return cl100k_piece(s, pos);
    case PatternKind::kO200k:
      return o200k_piece(s, pos);
  }
  return text.size();
}

}  // namespace quarnex_core::tokenizer
