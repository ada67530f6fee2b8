// One call: collect the compressible texts, pick a sigil none of them uses, turn the
// prose texts into one sequence of word ids, find its repeats with a suffix array,
// choose phrases greedily by token gain, rewrite the prose and add the glossary.
//
// Greedy choice. Step k codes the phrase with the largest gain
//   (cost(phrase) - cost(code)) * u - cost(code "=" phrase "; ")
// where u counts its occurrences not yet covered by earlier choices (ties: more words,
// then earlier first occurrence). Pricing every candidate with the counter is the
// expensive part on repetitive text, so the candidates wait in a max-heap keyed by an
// upper bound of their gain and are priced only when the bound can still reach the
// best gain of the step. The bound rests on two properties of the engine's counters:
//   1. no counter spends less than a byte per token, so a phrase not yet counted
//      costs at most its byte length;
//   2. an entry holds its whole phrase, so it costs at least the phrase alone, and
//      the gain is at most cost(phrase) * (u - 1).
// u only falls as coverage grows, so a bound stays valid across steps; a step
// refreshes stale bounds before trusting them. One more property saves recounting
// every entry at every step: a code is priced by its length, not its digits ("§3"
// and "§7" cost the same wherever they stand, since the counters split digits from
// the sigil and the equals sign), so an entry's cost is kept per code length.
// Rewriting finds every occurrence of a phrase with Knuth-Morris-Pratt, so a phrase
// of long words cannot make the scan quadratic.
#include "stages/ngram/stage.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hash/keyed_hash.h"
#include "json/pointer.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "stages/ngram/suffix_array.h"
#include "text/char_class.h"
#include "text/structured_segment.h"
#include "text/utf8.h"
#include "text/whole_word.h"
#include "token_count.h"
#include "tokenizer/token_counter.h"

namespace quarnex_core::stages::ngram {
namespace {

using ngram::Candidate;

// The words of a text: maximal runs of characters that are not White_Space.
template <typename Visit>
void for_each_word(std::string_view text, Visit visit) {
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_at(text, i);
    if (text::is_white_space(d.code_point)) {
      if (start != std::string_view::npos) visit(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += d.length;
  }
  if (start != std::string_view::npos) visit(text.substr(start));
}

// The word ids of the corpus, one separator after each text.
struct WordSequence {
  std::vector<uint32_t> ids;
  std::vector<std::string_view> words;  // by id, for the ids below words.size()
};

std::optional<WordSequence> build_sequence(const std::vector<std::string_view>& corpus) {
  WordSequence seq;
  hash::StringViewMap<uint32_t> id_of;
  for (const std::string_view text : corpus) {
    for_each_word(text, [&](std::string_view word) {
      const auto [it, inserted] = id_of.try_emplace(word, static_cast<uint32_t>(seq.words.size()));
      if (inserted) seq.words.push_back(word);
      seq.ids.push_back(it->second);
    });
    seq.ids.push_back(0);  // separator, numbered below
  }
  // Ids are 32-bit: a corpus with more words and separators than that is not mined.
  if (seq.ids.size() >= std::numeric_limits<uint32_t>::max()) return std::nullopt;
  uint32_t separator = static_cast<uint32_t>(seq.words.size());
  size_t at = 0;
  for (const std::string_view text : corpus) {
    for_each_word(text, [&](std::string_view) { ++at; });
    seq.ids[at++] = separator++;
  }
  return seq;
}

std::string phrase_of(const Candidate& candidate, const WordSequence& seq) {
  std::string phrase;
  for (const uint32_t id : candidate.ngram) {
    if (!phrase.empty()) phrase += ' ';
    phrase += seq.words[id];
  }
  return phrase;
}

size_t phrase_bytes(const Candidate& candidate, const WordSequence& seq) {
  size_t bytes = candidate.ngram.size() - 1;
  for (const uint32_t id : candidate.ngram) bytes += seq.words[id].size();
  return bytes;
}

constexpr size_t PRICING_BUDGET = 20'000;

// The greedy selection with lazily refreshed gain bounds (see the file comment).
class Selector {
 public:
  Selector(const std::vector<Candidate>& candidates, const WordSequence& seq, const tokenizer::TokenCounter& counter)
      : candidates_(candidates),
        seq_(seq),
        counter_(counter),
        covered_(seq.ids.size(), 0),
        cost_(candidates.size()),
        entry_cost_(candidates.size(), {0, 0}),
        uncovered_(candidates.size()) {
    for (uint32_t c = 0; c < candidates.size(); ++c) {
      uncovered_[c] = candidates[c].positions.size();
      heap_.push({bound(c), c, 1});
    }
  }

  std::vector<ngram::Selection> run(std::string_view sigil, uint64_t max_entries) {
    std::vector<ngram::Selection> selections;
    for (uint32_t k = 1; selections.size() < max_entries; ++k) {
      const std::string code = std::string(sigil) + std::to_string(k);
      const std::optional<uint32_t> best = best_for(code, k);
      if (!best) break;
      cover(candidates_[*best]);
      selections.push_back({phrase(*best)});
    }
    return selections;
  }

 private:
  struct Pending {
    uint64_t bound;  // no gain of the candidate can exceed it
    uint32_t index;  // into candidates_
    uint32_t step;   // uncovered_ is current for this step
    bool operator<(const Pending& other) const { return bound < other.bound; }
  };

  const std::string& phrase(uint32_t c) {
    if (!cost_[c]) {
      phrases_.emplace(c, phrase_of(candidates_[c], seq_));
      cost_[c] = counter_.count(phrases_.at(c));
      if (pricings_left_ > 0) --pricings_left_;
    }
    return phrases_.at(c);
  }
  uint64_t cost(uint32_t c) {
    phrase(c);
    return *cost_[c];
  }
  uint64_t bound(uint32_t c) const {
    return (cost_[c] ? *cost_[c] : phrase_bytes(candidates_[c], seq_)) * (uncovered_[c] - 1);
  }
  uint64_t entry_cost(uint32_t c, const std::string& code) {
    auto& [code_size, cost] = entry_cost_[c];
    if (code_size != code.size()) {
      code_size = code.size();
      cost = counter_.count(code + "=" + phrase(c) + "; ");
      if (pricings_left_ > 0) --pricings_left_;
    }
    return cost;
  }

  bool span_free(uint32_t p, size_t length) const {
    return std::none_of(covered_.begin() + p, covered_.begin() + p + static_cast<std::ptrdiff_t>(length),
                        [](uint8_t f) { return f != 0; });
  }
  uint64_t count_uncovered(const Candidate& c) const {
    return std::count_if(c.positions.begin(), c.positions.end(),
                         [&](uint32_t p) { return span_free(p, c.ngram.size()); });
  }
  void cover(const Candidate& c) {
    for (const uint32_t p : c.positions) {
      if (span_free(p, c.ngram.size())) std::fill_n(covered_.begin() + p, c.ngram.size(), 1);
    }
  }

  // True when candidate a (with gain ga) beats candidate b (with gain gb).
  bool better(int64_t ga, uint32_t a, int64_t gb, uint32_t b) const {
    if (ga != gb) return ga > gb;
    const size_t la = candidates_[a].ngram.size(), lb = candidates_[b].ngram.size();
    if (la != lb) return la > lb;
    return candidates_[a].first < candidates_[b].first;
  }

  std::optional<uint32_t> best_for(const std::string& code, uint32_t step) {
    const int64_t code_cost = static_cast<int64_t>(counter_.count(code));
    std::optional<uint32_t> best;
    int64_t best_gain = 0;
    std::vector<Pending> evaluated;
    while (!heap_.empty() && pricings_left_ > 0) {
      const Pending top = heap_.top();
      const uint64_t threshold = best ? static_cast<uint64_t>(best_gain) : 1;
      if (top.bound < threshold) break;
      heap_.pop();
      const uint32_t c = top.index;
      if (top.step != step) {
        uncovered_[c] = count_uncovered(candidates_[c]);
        if (uncovered_[c] >= 2) heap_.push({bound(c), c, step});  // fewer than 2 never recovers
        continue;
      }
      const int64_t u = static_cast<int64_t>(uncovered_[c]);
      const int64_t phrase_cost = static_cast<int64_t>(cost(c));
      const int64_t saved = (phrase_cost - code_cost) * u;
      evaluated.push_back({bound(c), c, step});
      if (saved - phrase_cost < static_cast<int64_t>(threshold)) continue;  // the entry costs at least the phrase
      const int64_t gain = saved - static_cast<int64_t>(entry_cost(c, code));
      if (gain > 0 && (!best || better(gain, c, best_gain, *best))) {
        best = c;
        best_gain = gain;
      }
    }
    for (const Pending& p : evaluated) {
      if (!best || p.index != *best) heap_.push(p);
    }
    return best;
  }

  const std::vector<Candidate>& candidates_;
  const WordSequence& seq_;
  const tokenizer::TokenCounter& counter_;
  std::vector<uint8_t> covered_;                         // one flag per index of the sequence
  std::vector<std::optional<uint64_t>> cost_;            // phrase cost, once counted
  std::vector<std::pair<size_t, uint64_t>> entry_cost_;  // (code length, entry cost); length 0: none yet
  std::unordered_map<uint32_t, std::string> phrases_;
  std::vector<uint64_t> uncovered_;
  std::priority_queue<Pending> heap_;
  // Texts built so that nearly every window of words repeats (a document sent twice)
  // make millions of candidates whose bounds look promising. Pricing is the expensive
  // step, so one call prices at most this many texts; past that the selection keeps
  // what it has found, and the token gate still judges the result.
  size_t pricings_left_ = PRICING_BUDGET;
};

struct Text {
  std::string pointer;
  json::Value* value;
};

class NgramStage final : public gate::Transform {
 public:
  explicit NgramStage(NgramSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "ngram"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    std::vector<Text> texts;
    const provider::ContentView view(request, provider);
    for (const provider::ContentText* text : view.compressible()) {
      json::Value* value = json::resolve(request.body, text->pointer);
      if (value != nullptr && value->is_string()) texts.push_back({text->pointer, value});
    }
    if (texts.empty()) return Ok{};

    const auto sigil = std::find_if(SIGILS.begin(), SIGILS.end(), [&](std::string_view s) {
      return std::none_of(texts.begin(), texts.end(),
                          [&](const Text& t) { return t.value->as_string().find(s) != std::string::npos; });
    });
    if (sigil == SIGILS.end()) return Ok{};

    std::vector<json::Value*> corpus_values;
    std::vector<std::string_view> corpus;
    for (const Text& t : texts) {
      if (text::is_structured_segment(t.value->as_string())) continue;
      corpus_values.push_back(t.value);
      corpus.push_back(t.value->as_string());
    }
    if (corpus.empty()) return Ok{};

    const std::unique_ptr<tokenizer::TokenCounter> counter = counter_for_request(request);
    if (settings_.max_entries == 0) return Ok{};

    const std::optional<WordSequence> seq = build_sequence(corpus);
    if (!seq || seq->ids.size() < 2) return Ok{};
    const std::vector<Candidate> candidates = ngram::repeated_ngrams(seq->ids);
    if (candidates.empty()) return Ok{};

    const std::vector<ngram::Selection> selections =
        Selector(candidates, *seq, *counter).run(*sigil, settings_.max_entries);
    if (selections.empty()) return Ok{};

    std::vector<std::string> rewritten(corpus.begin(), corpus.end());
    std::string terms;
    for (size_t k = 0; k < selections.size(); ++k) {
      const std::string code = std::string(*sigil) + std::to_string(k + 1);
      for (std::string& text : rewritten) text = replace_whole_words(text, selections[k].phrase, code);
      if (k > 0) terms += "; ";
      terms += code + "=" + selections[k].phrase;
    }
    // The corpus views the document: write back only once every phrase is replaced.
    for (size_t i = 0; i < rewritten.size(); ++i) corpus_values[i]->as_string() = std::move(rewritten[i]);

    std::string glossary(GLOSSARY_TEMPLATE);
    glossary.replace(glossary.find("{terms}"), 7, terms);
    provider.add_system_instruction(request, glossary);
    return Ok{};
  }

 private:
  NgramSettings settings_;
};

}  // namespace

std::unique_ptr<gate::Transform> make_ngram_stage(NgramSettings settings) {
  return std::make_unique<NgramStage>(settings);
}

std::string replace_whole_words(std::string_view text, std::string_view phrase, std::string_view code) {
  const text::WholeWordSearch search(phrase, text::is_alphanumeric);
  std::string out;
  size_t copied = 0;  // text before this is in `out`
  for (size_t at = search.find(text); at != std::string_view::npos; at = search.find(text, copied)) {
    out.append(text.substr(copied, at - copied));
    out.append(code);
    copied = at + phrase.size();
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace quarnex_core::stages::ngram
