// A readable account of what one stage changed in a request body, for
// `quarnex compress --diff`: every text the stage edited as a line diff ("- " removed,
// "+ " added, "  " context), every value it added or removed with its JSON pointer.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace quarnex_cli {

// Lines of context kept around each change; longer unchanged runs are elided.
inline constexpr size_t DIFF_CONTEXT_LINES = 2;

// The line diff of two texts, each line prefixed by "- ", "+ " or "  ", with unchanged
// runs longer than twice the context shown as one "  … N unchanged lines" line. Texts
// too large to align line by line (more than a million line pairs in the changed
// middle) show that middle as removed then added.
std::string text_diff(std::string_view before, std::string_view after);

// Everything that differs between two documents, one section per place, each section
// headed "=== STAGE: POINTER" (with " (added)", " (removed)" or " (changed)" for
// whole values). Empty when the documents are equal.
std::string document_diff(std::string_view stage, const quarnex_core::json::Value& before,
                          const quarnex_core::json::Value& after);

}  // namespace quarnex_cli
