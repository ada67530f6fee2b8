// Line signals of tool outputs: failure and warning words, log-level lines, grep-style
// result lines and numbered-listing gutters. Shared by shape detection, line scoring
// and the retrieve stage's failure protection. Each pattern compiles once per process
// on first use and is shared read-only by every thread.
#pragma once

#include <string_view>

#include "stages/regex/regex.h"

namespace quarnex_core::stages::toolout {

// A strong failure signal anywhere in a text: error, fatal, fail/failed/failure,
// panic/panicked, exception, traceback, segfault, assert/assertion, "not ok".
extern regex::LazyRegex STRONG;

// A warning or deprecation word anywhere in a text.
extern regex::LazyRegex WARN;

// A line that opens (after optional indentation, one bracketed tag, and one ISO date
// with its time or a syslog header) with a log level word.
extern regex::LazyRegex LINE_LEVEL;

// A line that opens, after the same prefix, with a failure word.
extern regex::LazyRegex LINE_STRONG;

// A grep-style result line: "path:line:". Timestamped log lines match it too; see
// `is_grep_record`.
extern regex::LazyRegex GREP_LINE;

// Whether the line is a grep-style record: it matches GREP_LINE and its "line:" is not
// the minutes of a time of day ("2024-05-01T10:00:00Z …", "May  1 10:00:00 …"), where
// an hour ends the "path" and seconds follow.
bool is_grep_record(std::string_view line);

// The line-number gutter of a numbered listing: "  12 |" or "12\t".
extern regex::LazyRegex GUTTER;

}  // namespace quarnex_core::stages::toolout
