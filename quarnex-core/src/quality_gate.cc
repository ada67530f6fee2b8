// The quality gate's measures (see quality_gate.h). Words and pairs are compared
// through hash sets, so one coverage check is linear in the words of both contexts.
// Sets of words hold string_views into the lexed word lists, which outlive them.
#include "quality_gate.h"

#include <functional>

#include "hash/keyed_hash.h"
#include "json/pointer.h"
#include "provider/content_view.h"
#include "text/lex_words.h"

namespace quarnex_core::quality_gate {
namespace {

using WordViewSet = hash::StringViewSet;

struct ViewPairHash {
  size_t operator()(const std::pair<std::string_view, std::string_view>& pair) const noexcept {
    return hash::keyed_pair_hash(pair.first, pair.second);
  }
};

using ViewPairSet = std::unordered_set<std::pair<std::string_view, std::string_view>, ViewPairHash>;

}  // namespace

size_t WordPairHash::operator()(const WordPair& pair) const noexcept {
  return ViewPairHash{}({pair.first, pair.second});
}

std::optional<uint64_t> question_turn(const ir::Request& request, const provider::Provider& adapter) {
  return provider::ContentView(request, adapter).question_turn();
}

std::string context_text(const ir::Request& request, const provider::Provider& adapter) {
  const provider::ContentView view(request, adapter);
  const std::optional<uint64_t> question = view.question_turn();
  std::string out;
  bool first = true;
  for (const provider::ContentText& text : view.texts()) {
    if (text.turn == question) continue;
    const std::string* value = provider::text_of(request, text);
    if (value == nullptr) continue;
    if (!first) out.push_back(' ');
    out += *value;
    first = false;
  }
  return out;
}

WordPairSet bigram_set(const std::vector<std::string>& words) {
  WordPairSet pairs;
  for (size_t k = 0; k + 1 < words.size(); ++k) pairs.emplace(words[k], words[k + 1]);
  return pairs;
}

double coverage(std::string_view before_text, std::string_view after_text,
                const std::vector<std::string>& question_words) {
  const std::vector<std::string> before = text::lex_words(before_text);
  if (before.empty()) return 1.0;

  // Q: the question words as the lexer reads them (a caller's word could still hold
  // several words, or none).
  std::vector<std::vector<std::string>> lexed_question;
  lexed_question.reserve(question_words.size());
  WordViewSet q;
  for (const std::string& word : question_words) {
    for (const std::string& w : lexed_question.emplace_back(text::lex_words(word))) q.insert(w);
  }

  WordViewSet r;
  ViewPairSet rb;
  for (size_t k = 0; k < before.size(); ++k) {
    if (!q.contains(before[k])) continue;
    r.insert(before[k]);
    if (k + 1 < before.size() && q.contains(before[k + 1])) rb.emplace(before[k], before[k + 1]);
  }
  const size_t total = r.size() + rb.size();
  if (total == 0) return 1.0;

  // Only the words and pairs of R and RB matter in the context after.
  const std::vector<std::string> after = text::lex_words(after_text);
  WordViewSet kept_words;
  ViewPairSet kept_pairs;
  for (size_t k = 0; k < after.size(); ++k) {
    if (r.contains(after[k])) kept_words.insert(after[k]);
    if (k + 1 < after.size()) {
      const std::pair<std::string_view, std::string_view> pair{after[k], after[k + 1]};
      if (rb.contains(pair)) kept_pairs.insert(pair);
    }
  }
  return static_cast<double>(kept_words.size() + kept_pairs.size()) / static_cast<double>(total);
}

}  // namespace quarnex_core::quality_gate
