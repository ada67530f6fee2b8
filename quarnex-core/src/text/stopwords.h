// Shared stop-word sets: one immutable set per stop-word list, built on first use and
// kept for the life of the process, and the choice of a text's set by its language.
//
// Ownership: the sets belong to the process-wide cache; callers hold references and
// never copy or free them. Thread-safety: the cache is guarded by a reader-writer
// lock (shared for lookups, exclusive for the one insertion of each list), and the
// lock is released before a set is returned, so callers read their set without it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "hash/keyed_hash.h"
#include "text/stopword_lists.h"

namespace quarnex_core::text {

// Asked about a string_view without building a string.
using StopwordSet = hash::StringSet;

// The shared set of the list's words.
const StopwordSet& intern_stopwords(const StopwordList& list);

// The shared stop-word set for the language of `text`: the language identified in the
// text's first 8192 bytes when the identifier is more than 0.9 sure of it and it has a
// list of its own, otherwise the English set.
const StopwordSet& stopword_set(std::string_view text);

}  // namespace quarnex_core::text
