// The 25 stop-word lists of the stopwords-iso collection that the engine uses, linked
// into the library at build time, and the table from an identified language to its
// list.
//
// A StopwordList is the identity of one list: the lists are process-wide constants,
// compared by address. Their words are read from the embedded collection on demand
// (`stopword_list_words`); callers that need a set use `intern_stopwords`, which does
// that once per list. Everything here is immutable and thread-safe.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnex_core::text {

struct StopwordList {
  std::string_view code;  // ISO 639-1 code of the list's language
};

// The 25 lists, in ascending order of code.
std::span<const StopwordList> stopword_lists();

// The list with that ISO 639-1 code, or nullptr.
const StopwordList* find_stopword_list(std::string_view code);

// The list used for a text identified as `language` (an ISO 639-1 code): the
// language's own list when there is one, the English list otherwise.
const StopwordList& stopword_list_for_language(std::string_view language);

// The words of a list, in the collection's order.
std::vector<std::string> stopword_list_words(const StopwordList& list);

}  // namespace quarnex_core::text
