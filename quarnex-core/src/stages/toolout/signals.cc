#include "stages/toolout/signals.h"

namespace quarnex_core::stages::toolout {

// Indentation, one bracketed tag ("[main]", "[2024-01-01 10:00]") and one date with its
// time may stand before a line's level word.
#define QUARNEX_LINE_PREFIX "^[\\t ]*(?:\\[[^\\]]{0,80}\\]\\s*)?(?:(?:\\d{4}-\\d{2}-\\d{2}[T ]\\S+)\\s+)?"

constinit regex::LazyRegex STRONG(
    "(?i)\\b(error|fatal|fail(?:ed|ure)?|panic(?:ked)?|exception|traceback|segfault|assert(?:ion)?|not ok)\\b"
    "|(?i)failure");

constinit regex::LazyRegex WARN("(?i)\\b(warn(?:ing)?|deprecat)");

constinit regex::LazyRegex LINE_LEVEL("(?i)" QUARNEX_LINE_PREFIX
                                      "(?:error|warn(?:ing)?|info|debug|trace|fatal|fail)(?:\\b|\\[)");

constinit regex::LazyRegex LINE_STRONG(
    "(?i)" QUARNEX_LINE_PREFIX
    "(?:not ok\\b|error\\b|fatal\\b|fail(?:ed|ure)?\\b|panic(?:ked)?\\b|traceback\\b|segfault\\b|"
    "assert(?:ion)?(?:error)?\\b|exception in thread\\b)");

constinit regex::LazyRegex GREP_LINE("^(?:[A-Za-z]:)?[^:\\n]*[A-Za-z./\\\\][^:\\n]*:\\d+:");

constinit regex::LazyRegex GUTTER("^[\\t ]*\\d+[\\t ]*[|\\t]");

#undef QUARNEX_LINE_PREFIX

}  // namespace quarnex_core::stages::toolout
