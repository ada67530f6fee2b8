// Failure signals shared by the tool-output stage and the retrieve stage's failure
// protection. Compiled once per process on first use and shared read-only.
#pragma once

#include "stages/regex/regex.h"

namespace quarnex_core::stages::toolout {

// A strong failure signal anywhere in a text: error, fatal, fail/failed/failure,
// panic/panicked, exception, traceback, segfault, assert/assertion, "not ok".
extern regex::LazyRegex STRONG;

}  // namespace quarnex_core::stages::toolout
