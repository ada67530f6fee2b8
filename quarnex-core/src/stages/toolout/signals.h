// Line signals of tool outputs: failure and warning words, log-level lines, grep-style
// result lines and numbered-listing gutters. Shared by shape detection, line scoring
// and the retrieve stage's failure protection. Each pattern compiles once per process
// on first use and is shared read-only by every thread.
#pragma once

#include "stages/regex/regex.h"

namespace quarnex_core::stages::toolout {

// A strong failure signal anywhere in a text: error, fatal, fail/failed/failure,
// panic/panicked, exception, traceback, segfault, assert/assertion, "not ok".
extern regex::LazyRegex STRONG;

// A warning or deprecation word anywhere in a text.
extern regex::LazyRegex WARN;

// A line that opens (after optional indentation, one bracketed tag and one ISO date
// with its time) with a log level word.
extern regex::LazyRegex LINE_LEVEL;

// A line that opens, after the same prefix, with a failure word.
extern regex::LazyRegex LINE_STRONG;

// A grep-style result line: "path:line:".
extern regex::LazyRegex GREP_LINE;

// The line-number gutter of a numbered listing: "  12 |" or "12\t".
extern regex::LazyRegex GUTTER;

}  // namespace quarnex_core::stages::toolout
