// The pattern rewrite is a single left-to-right pass that tracks only what changes
// the meaning of a backslash: whether it stands inside a character class, inside a
// \Q...\E literal, and how many capturing groups have opened so far (so that the
// caller's group numbers can be mapped past the inserted marker groups).
#include "stages/regex/unicode_syntax.h"

#include <unicode/uchar.h>

namespace quarnex_core::stages::regex {
namespace {

// Unicode White_Space, as class items and as the items of its complement.
constexpr std::string_view SPACE_ITEMS =
    "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}";
// The complement is spelled out as ranges so that \S inside a character class can be written as
// plain items, without a nested negated class.
constexpr std::string_view NON_SPACE_ITEMS =
    "\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{84}\\x{86}-\\x{9F}\\x{A1}-\\x{167F}"
    "\\x{1681}-\\x{1FFF}\\x{200B}-\\x{2027}\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}"
    "\\x{2060}-\\x{2FFF}\\x{3001}-\\x{10FFFF}";
// Word characters: the same set as `is_word_char`.
constexpr std::string_view WORD_ITEMS = "\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}";

// Built for one pattern; run walks it once and moves the result out, so an instance serves a
// single translation.
class Translator {
 public:
  explicit Translator(std::string_view pattern) : in_(pattern) {}

  Result<TranslatedPattern> run() {
    // Entry 0 maps the whole match to group 0.
    out_.relaxed_group.push_back(0);
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '\\') {
        QUARNEX_TRY(escape_outside());
      } else if (c == '[') {
        QUARNEX_TRY(char_class());
      } else if (c == '(') {
        open_group();
      } else {
        // Any other byte, including the UTF-8 bytes of literal characters, is copied unchanged.
        both(std::string_view(&in_[pos_], 1));
        ++pos_;
      }
    }
    return std::move(out_);
  }

 private:
  // Both outputs receive the same text except at \b and \B, so their group numbers differ only by
  // the marker groups.
  void both(std::string_view s) {
    out_.relaxed += s;
    out_.ascii_boundaries += s;
  }

  void open_group() {
    const std::string_view rest = in_.substr(pos_);
    // Capturing unless the group starts with (?, with (?P< named groups as the exception: (a) and
    // (?P<n>a) count, (?:a) and (?i) do not.
    const bool capturing = rest.size() < 2 || rest[1] != '?' || rest.substr(0, 4) == "(?P<";
    if (capturing) {
      // The counter also counts marker groups, so an original group that follows a \b gets a
      // shifted number.
      ++relaxed_groups_;
      out_.relaxed_group.push_back(relaxed_groups_);
    }
    both("(");
    ++pos_;
  }

  Status escape_outside() {
    if (pos_ + 1 >= in_.size()) return Error("pattern ends in a backslash");
    const char e = in_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case 'd':
        both("\\p{Nd}");
        return Ok{};
      case 'D':
        both("\\P{Nd}");
        return Ok{};
      case 's':
        // Outside a class the item list needs its own brackets to form one class.
        both("["), both(SPACE_ITEMS), both("]");
        return Ok{};
      case 'S':
        both("["), both(NON_SPACE_ITEMS), both("]");
        return Ok{};
      case 'w':
        both("["), both(WORD_ITEMS), both("]");
        return Ok{};
      case 'W':
        both("[^"), both(WORD_ITEMS), both("]");
        return Ok{};
      case 'b':
      case 'B':
        // Example: \b(\w+) makes the marker group 1 and the word group 2 in relaxed, so
        // relaxed_group becomes [0, 2]; ascii_boundaries keeps \b and its word group stays group
        // 1.
        ++relaxed_groups_;
        out_.markers.push_back({relaxed_groups_, e == 'b'});
        out_.relaxed += "()";
        out_.ascii_boundaries += e == 'b' ? "\\b" : "\\B";
        return Ok{};
      case 'Q': {
        // Text up to and including \E is copied as is, or the rest of the pattern when there is no
        // \E, so escapes inside the literal are never rewritten and parentheses there open no
        // group.
        const size_t end = in_.find("\\E", pos_);
        const size_t stop = end == std::string_view::npos ? in_.size() : end + 2;
        both("\\Q");
        both(in_.substr(pos_, stop - pos_));
        pos_ = stop;
        return Ok{};
      }
      default:
        // Other escapes, such as \. or \n, pass through for RE2 to interpret.
        both(std::string_view(&in_[pos_ - 2], 2));
        return Ok{};
    }
  }

  // Copies one character class, rewriting the Unicode escapes inside it.
  Status char_class() {
    // Classes are copied here rather than by run so that a ( inside a class is not counted as a
    // group.
    both("[");
    ++pos_;
    if (pos_ < in_.size() && in_[pos_] == '^') both("^"), ++pos_;
    // A ] right after [ or [^ is a literal member, not the end of the class.
    if (pos_ < in_.size() && in_[pos_] == ']') both("]"), ++pos_;  // a literal ]
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == ']') {
        both("]");
        ++pos_;
        return Ok{};
      }
      // A POSIX item such as [:alpha:] is copied whole so its ] does not end the class; any other
      // [ is a literal member.
      if (c == '[' && in_.substr(pos_, 2) == "[:") {
        const size_t end = in_.find(":]", pos_ + 2);
        if (end == std::string_view::npos) return Error("unterminated character class");
        both(in_.substr(pos_, end + 2 - pos_));
        pos_ = end + 2;
        continue;
      }
      if (c != '\\') {
        both(std::string_view(&in_[pos_], 1));
        ++pos_;
        continue;
      }
      if (pos_ + 1 >= in_.size()) return Error("pattern ends in a backslash");
      const char e = in_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case 'd':
          both("\\p{Nd}");
          break;
        case 'D':
          both("\\P{Nd}");
          break;
        case 's':
          // Inside a class the items are added without brackets, merging into the enclosing class.
          both(SPACE_ITEMS);
          break;
        case 'S':
          both(NON_SPACE_ITEMS);
          break;
        case 'w':
          both(WORD_ITEMS);
          break;
        case 'W':
          return Error("\\W inside a character class is not supported");
        default:
          both(std::string_view(&in_[pos_ - 2], 2));
          break;
      }
    }
    return Error("unterminated character class");
  }

  std::string_view in_;
  size_t pos_ = 0;
  int relaxed_groups_ = 0;
  TranslatedPattern out_;
};

}  // namespace

Result<TranslatedPattern> translate(std::string_view pattern) { return Translator(pattern).run(); }

bool is_word_char(char32_t c) {
  // ASCII fast path: digits, letters and underscore.
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
  }
  // The two join controls are format characters, outside the categories tested below, so they are
  // listed by hand.
  if (c == 0x200C || c == 0x200D) return true;
  const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  // For example é (Ll) is a word character and the no-break space U+00A0 (Zs) is not.
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_NL_MASK | U_GC_PC_MASK)) != 0;
}

}  // namespace quarnex_core::stages::regex
