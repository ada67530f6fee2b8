// Failure protection for the retrieve stage: the units of a text (chunks or
// sentences) that report a failure are always kept, and so is the body of a failing
// TAP test record (the diagnostic units after "not ok" up to the next record).
// Pure; the patterns are compiled once per process and shared read-only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stages/regex/regex.h"

namespace quarnex_core::stages::retrieve {

// A failing TAP record.
extern regex::LazyRegex TAP_FAIL;
// Any TAP record line: a result, a plan or a comment.
extern regex::LazyRegex TAP_RECORD;

// Indices of the protected units, ascending, each once.
std::vector<size_t> failure_protected(const std::vector<std::string>& units);

}  // namespace quarnex_core::stages::retrieve
