// The answer guard: a stage that discards content must not discard the passages that
// answer the question. Before such a stage the driver finds the few passages of the
// context that best match the question words (BM25 over short passages: lines, cut
// further at sentence ends and JSON brackets) and the headings of their sections;
// after it, each lost passage's line is put back where it stood (or its whole text,
// when the stage rewrote the lines), or, when the stage moved texts around, the whole
// stage is undone. The quality gate still judges what remains.
//
// Pure functions; the passages own their words. Linear in the size of the texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ir.h"
#include "provider/provider.h"

namespace quarnex_core::answer_guard {

inline constexpr size_t MAX_PASSAGES = 4;

// One passage of the context: the text that holds it, its words in order, and the
// byte offset of its line in that text.
struct Passage {
  std::string pointer;
  std::vector<std::string> words;
  size_t line = 0;
};

// The passages that best answer the question, each followed by the lines that head
// its section (see answer_guard.cc): for each content word of the question that few
// passages hold, rarest first, the passage holding it with the best BM25 score over
// the question's content words (at most MAX_PASSAGES); without such a word, the one
// best passage. The context is every
// content text except the question turn's short texts (those the question words come
// from). Empty when no passage holds a content word.
std::vector<Passage> best_passages(const ir::Request& request, const provider::Provider& adapter,
                                   const std::vector<std::string>& question_words);

// Whether the passage's words occur in `text` adjacent and in order.
bool occurs_in(const Passage& passage, std::string_view text);

enum class Verdict {
  Kept,      // every passage survived
  Restored,  // lost passages were put back from `before`
  Reverted,  // a passage is gone and the texts moved: the caller undoes the stage
};

struct Outcome {
  Verdict verdict = Verdict::Kept;
  size_t restored = 0;  // passages put back
};

// Checks `after`, the result of a stage run on `before`, against the passages found
// in `before`. When the stage kept every text at its place (the same content pointers
// before and after), each lost passage's line is put back among the kept lines, or the
// text is put back whole when its lines no longer match; otherwise a lost passage
// means Reverted.
Outcome protect(const std::vector<Passage>& passages, const ir::Request& before, ir::Request& after,
                const provider::Provider& adapter);

}  // namespace quarnex_core::answer_guard
