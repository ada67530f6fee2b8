// A. The stage finds the question turn (the last user turn), decides which segments
// are long enough and not part of the question, builds the query from the question
// and every short segment, and prunes each eligible segment around its directive
// blocks.
// B. Sentence mode keeps the sentences that hold a query term, their neighbours, the
// first and last sentence and protected ones, then trims to the budget by dropping
// the weakest.
// C. Chunk mode ranks the chunks (BM25 with query expansion, or TextRank without a
// query, or head and tail for very many chunks) and chooses by MMR, by rank, or by
// representative selection within a word budget (the default).
#include "stages/retrieve/stage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "hash/keyed_hash.h"
#include "json/parse.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "select/select.h"
#include "stages/regex/regex.h"
#include "stages/retrieve/bm25_index.h"
#include "stages/retrieve/chunking.h"
#include "stages/retrieve/failure_protection.h"
#include "stages/retrieve/mmr.h"
#include "stages/retrieve/query_ranking.h"
#include "stages/retrieve/textrank.h"
#include "stages/retrieve/word_sets.h"
#include "stages/sizing/optimal_keep.h"
#include "text/join.h"
#include "text/lex_words.h"
#include "text/stopwords.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::retrieve {

// Blocks of instructions addressed to the model, kept byte for byte. The word
// boundary after the tag name is written as "'>' or a non-word character", which
// matches the same texts and keeps the pattern on the regex layer's native path.
constinit regex::LazyRegex DIRECTIVE_BLOCK(
    "(?is)<(?:system-reminder|system|instructions|important[_-]?instructions|directive)(?:>|[^>\\w][^>]*>)"
    ".*?</(?:system-reminder|system|instructions|important[_-]?instructions|directive)>");

namespace {

// With no query and more chunks than this, chunk mode keeps a head and a tail instead of running
// TextRank, whose cost grows with the square of the chunk count.
constexpr size_t TEXTRANK_MAX_CHUNKS = 2000;
// Passed as the alpha argument of select::select in the default word-budget choice.
constexpr double SELECTION_ALPHA = 0.3;
// Sentence mode always rejoins the kept sentences with a blank line, whatever separated them in
// the input.
constexpr std::string_view SENTENCE_SEPARATOR = "\n\n";

// For example, count 3 gives "[… 3 chunk(s) omitted …]"; rebuild puts one such marker in place of
// each run of dropped units.
std::string omitted_marker(size_t count) { return "[\u2026 " + std::to_string(count) + " chunk(s) omitted \u2026]"; }

// Reorder mode writes this marker once, after the kept chunks, with the total dropped count,
// because the output order no longer follows positions.
std::string reorder_marker(size_t count) {
  return "[\u2026 " + std::to_string(count) + " chunk(s) omitted, kept chunks reordered by relevance \u2026]";
}

// max(⌈ratio × n⌉, 1), saturated to the machine word; a ratio that is not a number
// gives 1.
size_t unit_budget(double ratio, size_t n) {
  // For example, ratio 0.5 and n 7 give ⌈3.5⌉ = 4; ratio 0 gives 0, which the next line raises to
  // 1.
  const double wanted = std::ceil(ratio * static_cast<double>(n));
  // The negated test also catches NaN, since every comparison with NaN is false.
  if (!(wanted >= 1)) return 1;
  // Converting a double beyond the size_t range is undefined behaviour, so very large products are
  // clamped first.
  if (wanted >= static_cast<double>(std::numeric_limits<size_t>::max())) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(wanted);
}

// Callers append pinned and protected indices with possible repeats; this leaves each index once,
// ascending.
void sort_unique(std::vector<size_t>& indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

// Protected units are added after every budget step, so they are kept even when that goes over the
// budget.
void add_protected(std::vector<size_t>& kept, const std::vector<size_t>& protected_units) {
  kept.insert(kept.end(), protected_units.begin(), protected_units.end());
  sort_unique(kept);
}

// Gives nothing when there is no query, too few units, no usable term, no unit with a hit, or when
// every unit would be kept.
std::optional<std::string> prune_sentences(std::string_view text, const std::vector<std::string>& query_words,
                                           const RetrieveSettings& settings) {
  if (query_words.empty()) return std::nullopt;
  std::vector<std::string> units = sentence_chunks(text);
  // Text that forms a single sentence is split into separator chunks instead.
  if (units.size() <= 1) units = chunk_with_sep(text).chunks;
  // With one or two units, each is the first or the last unit, and those are always kept, so
  // nothing could be dropped.
  if (units.size() <= 2) return std::nullopt;
  const size_t n = units.size();

  // The stopword set is picked by the text being pruned. One-letter words and stopwords are left
  // out of the terms.
  const text::StopwordSet& stopwords = text::stopword_set(text);
  hash::StringSet terms;
  for (const std::string& word : query_words) {
    if (word.size() >= 2 && !stopwords.contains(word)) terms.insert(word);
  }
  if (terms.empty()) return std::nullopt;

  std::vector<size_t> hits(n, 0);
  bool any_hit = false;
  for (size_t i = 0; i < n; ++i) {
    // Counts distinct terms per unit, so "cache cache cache" adds 1. The views point into `words`,
    // which lives for the whole unit.
    hash::StringViewSet seen;
    const std::vector<std::string> words = text::lex_words(units[i]);
    for (const std::string& word : words) {
      if (terms.contains(word) && seen.insert(word).second) ++hits[i];
    }
    any_hit = any_hit || hits[i] > 0;
  }
  if (!any_hit) return std::nullopt;

  // Indices of units that must stay, marked here so that neither the keep rule nor the trimming
  // step loses them.
  const std::vector<size_t> protected_list = failure_protected(units);
  std::vector<bool> is_protected(n, false);
  for (const size_t i : protected_list) is_protected[i] = true;
  const auto relevant = [&](size_t i) { return hits[i] > 0; };
  std::vector<bool> kept(n, false);
  // The first unit is always kept. The loop starts at 1 and keeps the last unit through `i == n -
  // 1`.
  kept[0] = true;
  size_t kept_count = 1;
  for (size_t i = 1; i < n; ++i) {
    // A unit stays if it or a direct neighbour has a hit. For example, with n = 6 and a hit only
    // in unit 2, units 0, 1, 2, 3 and 5 are kept and unit 4 is dropped.
    kept[i] = relevant(i - 1) || relevant(i) || (i + 1 < n && relevant(i + 1)) || i == n - 1 || is_protected[i];
    kept_count += kept[i] ? 1 : 0;
  }

  const size_t budget = unit_budget(settings.keep_ratio, n);
  if (kept_count > budget) {
    // The unit with the most hits is never dropped. `>=` picks the last of equal units, and unit 0
    // is chosen only when it alone leads.
    size_t best = 0;
    for (size_t i = 1; i < n; ++i) {
      if (hits[i] >= hits[best]) best = i;
    }
    std::vector<size_t> candidates;
    // Candidates run from 1 to n − 2, so the first and last units, protected units and the best
    // unit are never trimmed.
    for (size_t i = 1; i + 1 < n; ++i) {
      if (kept[i] && !is_protected[i] && i != best) candidates.push_back(i);
    }
    // Fewest hits go first. Zero-hit neighbours therefore go before hit units, and among equal
    // counts the stable sort drops earlier positions first.
    std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) { return hits[a] < hits[b]; });
    // There may be fewer candidates than the excess, so the result can stay above the budget.
    const size_t drop = std::min(kept_count - budget, candidates.size());
    for (size_t j = 0; j < drop; ++j) kept[candidates[j]] = false;
    kept_count -= drop;
  }
  // Nothing was dropped, so the text is left as it was.
  if (kept_count == n) return std::nullopt;
  std::vector<size_t> indices;
  for (size_t i = 0; i < n; ++i) {
    if (kept[i]) indices.push_back(i);
  }
  return rebuild(units, indices, SENTENCE_SEPARATOR);
}

// Output order for reorder mode: the 1st, 3rd, 5th… distinct picks, then the 2nd,
// 4th… in reverse, so the two strongest chunks sit at the two ends.
std::string reordered_text(const std::vector<std::string>& chunks, const std::vector<size_t>& selection,
                           std::string_view separator) {
  // `seen` drops repeat picks; the appended protected and pinned indices may duplicate ranked
  // ones.
  std::vector<bool> seen(chunks.size(), false);
  std::vector<size_t> front, back;
  for (const size_t i : selection) {
    if (seen[i]) continue;
    seen[i] = true;
    ((front.size() + back.size()) % 2 == 0 ? front : back).push_back(i);
  }
  std::vector<std::string> parts;
  for (const size_t i : front) parts.push_back(chunks[i]);
  for (auto it = back.rbegin(); it != back.rend(); ++it) parts.push_back(chunks[*it]);
  const size_t kept = front.size() + back.size();
  if (chunks.size() > kept) parts.push_back(reorder_marker(chunks.size() - kept));
  return text::join(parts, separator);
}

std::optional<std::string> prune_chunks(std::string_view text, const std::vector<std::string>& query_words,
                                        const RetrieveSettings& settings) {
  Chunks cut = chunk_with_sep(text);
  const std::vector<std::string>& chunks = cut.chunks;
  const size_t n = chunks.size();
  // A single chunk (or none) cannot be pruned.
  if (n < 2) return std::nullopt;
  const size_t b = unit_budget(settings.keep_ratio, n);
  // A budget covering every chunk means nothing is dropped; ratio ≥ 1 always returns here.
  if (b >= n) return std::nullopt;
  const std::vector<size_t> protected_list = failure_protected(chunks);

  std::vector<size_t> ranking;
  if (!query_words.empty()) {
    // The index is built only when there is a query; rank_against_query takes it by non-const
    // reference.
    Bm25Index index(chunks);
    ranking = rank_against_query(index, query_words);
  } else if (n > TEXTRANK_MAX_CHUNKS) {
    // Two thirds of the budget go to the head, with at least 1, and the rest go to the tail. For
    // example, b = 900 keeps chunks 0–599 and the last 300.
    const size_t head = std::min(std::max<size_t>(2 * b / 3, 1), n);
    const size_t tail = b > head ? b - head : 0;
    std::vector<size_t> kept;
    for (size_t i = 0; i < head; ++i) kept.push_back(i);
    // `min(tail, n)` keeps the start index from wrapping below zero.
    for (size_t i = n - std::min(tail, n); i < n; ++i) kept.push_back(i);
    pin_boundaries(kept, n);
    sort_unique(kept);
    add_protected(kept, protected_list);
    return rebuild(chunks, kept, cut.separator);
  } else {
    ranking = textrank_ranking(chunks);
  }

  if (settings.mmr || settings.reorder) {
    std::vector<size_t> selection;
    if (settings.mmr) {
      // MMR reorders the ranking for diversity using each chunk's word set and λ, bounded by b.
      selection = mmr_order(ranking, word_sets(chunks), settings.mmr_lambda, b);
    } else {
      // Without MMR, reorder mode takes the first b ranked chunks, or all of them if the ranking
      // is shorter.
      selection.assign(ranking.begin(), ranking.begin() + static_cast<std::ptrdiff_t>(std::min(b, ranking.size())));
    }
    // Protected and boundary chunks come after the ranked picks, so in reorder mode they fall
    // toward the middle of the alternation.
    selection.insert(selection.end(), protected_list.begin(), protected_list.end());
    pin_boundaries(selection, n);
    if (settings.reorder) return reordered_text(chunks, selection, cut.separator);
    sort_unique(selection);
    return rebuild(chunks, selection, cut.separator);
  }

  // Each chunk's cost is its lexed word count, at least 1, so an empty chunk still uses some
  // budget.
  std::vector<size_t> cost(n);
  size_t total = 0;
  size_t smallest = std::numeric_limits<size_t>::max();
  for (size_t i = 0; i < n; ++i) {
    cost[i] = std::max<size_t>(text::lex_words(chunks[i]).size(), 1);
    total += cost[i];
    smallest = std::min(smallest, cost[i]);
  }
  size_t word_budget;
  // With a ratio strictly between 0 and 1, the budget is that share of all words, but at least the
  // smallest chunk so that one chunk fits. For example, 1000 words at 0.3 give 300.
  if (settings.keep_ratio > 0 && settings.keep_ratio < 1) {
    word_budget = std::max(smallest, unit_budget(settings.keep_ratio, total));
  } else {
    // Reached only for a ratio ≤ 0 or NaN (b = 1). The budget is then the word cost of the top k
    // ranked chunks, with k from optimal_keep capped by the ranking length.
    const size_t k = std::min(sizing::optimal_keep(chunks, 1, b), ranking.size());
    size_t ranked_cost = 0;
    for (size_t j = 0; j < k; ++j) ranked_cost += cost[ranking[j]];
    word_budget = std::max(smallest, ranked_cost);
  }
  std::vector<double> relevance(n, 0.0);
  for (size_t j = 0; j < ranking.size(); ++j) {
    // Relevance falls linearly with rank. With n = 4 the ranks get 1, 0.75, 0.5 and 0.25; chunks
    // missing from the ranking stay 0.
    relevance[ranking[j]] = static_cast<double>(n - j) / static_cast<double>(n);
  }
  std::vector<select::Item> items;
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) items.push_back(select::Item::from_text(chunks[i], cost[i], relevance[i]));
  std::vector<size_t> kept = select::select(items, word_budget, SELECTION_ALPHA);
  // Boundaries and protected chunks are added after selection, so they may go over the word
  // budget.
  pin_boundaries(kept, n);
  sort_unique(kept);
  add_protected(kept, protected_list);
  return rebuild(chunks, kept, cut.separator);
}

// Whether the trimmed text is a JSON array or object.
bool is_json_container(std::string_view text) {
  // Checking the first character avoids a full parse for text that cannot be an array or object.
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty() || (trimmed.front() != '[' && trimmed.front() != '{')) return false;
  const Result<json::Value> parsed = json::parse(trimmed);
  return parsed.ok() && (parsed->is_array() || parsed->is_object());
}

// One compressible text and its length in characters.
struct Seg {
  const provider::ContentText* text;
  size_t chars = 0;
};

class RetrieveStage final : public gate::Transform {
 public:
  explicit RetrieveStage(RetrieveSettings settings) : settings_(settings) {}

  std::string_view name() const override { return "retrieve"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::Conversation; }
  bool discards_content() const override { return true; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    const provider::ContentView view(request, provider);
    std::vector<Seg> segs;
    for (const provider::ContentText* text : view.compressible()) {
      const std::string* value = provider::text_of(std::as_const(request), *text);
      segs.push_back(Seg{text, value != nullptr ? text::char_count(*value) : 0});
    }

    // The question turn is the highest turn number among user texts that are not tool results.
    // User texts in turns 1, 3 and 5 give 5.
    std::optional<uint64_t> question;
    for (const Seg& seg : segs) {
      if (seg.text->role == provider::Role::User && !seg.text->tool_result && seg.text->turn) {
        question = std::max(question.value_or(0), *seg.text->turn);
      }
    }
    const auto in_question = [&](const Seg& seg) {
      // Requires both a turn and a question; tool results in the question turn are not part of the
      // question.
      return seg.text->turn && question && *seg.text->turn == *question && !seg.text->tool_result;
    };
    // Texts outside any turn with a role (system prompts, instructions) stay whole.
    const auto is_system = [](const Seg& seg) { return !seg.text->role || *seg.text->role == provider::Role::System; };
    // Segments that are long enough, outside the system role and outside the question; only these
    // decide whether the question itself is spared.
    bool any_eligible = false;
    for (const Seg& seg : segs) {
      any_eligible = any_eligible || (seg.chars >= settings_.min_segment_chars && !is_system(seg) && !in_question(seg));
    }

    std::string query_text;
    bool first = true;
    for (const Seg& seg : segs) {
      // The query takes every question text whatever its length, plus every short segment of any
      // role, system texts included.
      if (!in_question(seg) && seg.chars >= settings_.min_segment_chars) continue;
      const std::string* value = provider::text_of(std::as_const(request), *seg.text);
      if (value == nullptr) continue;
      if (!first) query_text += ' ';
      query_text += *value;
      first = false;
    }
    // Pruning uses the query as a set of words (sentence hits) or as its sorted
    // distinct tokens (ranking), so one copy of each word gives the same result and
    // keeps the per-segment work independent of how often the words repeat.
    std::vector<std::string> query_words = text::lex_words(query_text);
    // Sorting and deduplicating makes the query a list of distinct words; the comment above gives
    // why.
    std::sort(query_words.begin(), query_words.end());
    query_words.erase(std::unique(query_words.begin(), query_words.end()), query_words.end());

    for (const Seg& seg : segs) {
      // The question is pruned only when no other segment qualifies, so a lone long question can
      // still be shortened.
      const bool skip = is_system(seg) || (any_eligible && in_question(seg));
      if (skip || seg.chars < settings_.min_segment_chars) continue;
      std::string* value = provider::text_of(request, *seg.text);
      if (value == nullptr) continue;
      // A segment is rewritten only when pruning produced something; otherwise its text stays byte
      // for byte.
      if (std::optional<std::string> pruned = prune_segment(*value, query_words)) {
        *value = std::move(*pruned);
      }
    }
    return Ok{};
  }

 private:
  // Directive blocks are copied unchanged, and each gap between them is pruned as a separate text
  // with its own first and last unit kept. JSON containers are skipped whole.
  std::optional<std::string> prune_segment(std::string_view text, const std::vector<std::string>& query_words) const {
    if (is_json_container(text)) return std::nullopt;
    std::string out;
    bool changed = false;
    size_t copied = 0;
    bool any_block = false;
    DIRECTIVE_BLOCK->for_each(text, [&](const regex::Match& block) {
      any_block = true;
      // The call comes before `|| changed` so that it runs for every gap. Written the other way,
      // short-circuit evaluation would skip gaps after the first change and drop their text from
      // `out`.
      changed = prune_gap(text.substr(copied, block.start() - copied), query_words, settings_, out) || changed;
      out.append(block.str());
      copied = block.end();
    });
    // With no block, the whole segment is pruned as one text.
    if (!any_block) return prune_one(text, query_words, settings_);
    changed = prune_gap(text.substr(copied), query_words, settings_, out) || changed;
    // No gap changed, so nullopt tells the caller to leave the segment alone.
    if (!changed) return std::nullopt;
    return out;
  }

  RetrieveSettings settings_;
};

}  // namespace

std::unique_ptr<gate::Transform> make_retrieve_stage(RetrieveSettings settings) {
  return std::make_unique<RetrieveStage>(settings);
}

std::optional<std::string> prune_one(std::string_view text, const std::vector<std::string>& query_words,
                                     const RetrieveSettings& settings) {
  // `sentence` picks sentence mode; otherwise chunk mode runs.
  return settings.sentence ? prune_sentences(text, query_words, settings) : prune_chunks(text, query_words, settings);
}

bool prune_gap(std::string_view gap, const std::vector<std::string>& query_words, const RetrieveSettings& settings,
               std::string& out) {
  // The gap is measured in bytes against min_segment_chars; shorter gaps are appended unchanged.
  if (gap.size() >= settings.min_segment_chars) {
    if (std::optional<std::string> pruned = prune_one(gap, query_words, settings)) {
      out += *pruned;
      return true;
    }
  }
  out.append(gap);
  return false;
}

std::string rebuild(const std::vector<std::string>& units, const std::vector<size_t>& kept,
                    std::string_view separator) {
  // Out-of-range indices are ignored and repeats are harmless, since each index only sets a flag.
  std::vector<bool> keep(units.size(), false);
  for (const size_t i : kept) {
    if (i < units.size()) keep[i] = true;
  }
  std::string out;
  bool first = true;
  const auto emit = [&](std::string_view part) {
    if (!first) out += separator;
    out += part;
    first = false;
  };
  // Dropped units are counted in a run that is flushed before the next kept unit and at the end.
  // For example, keeping {0, 3, 5} of 6 gives u0, a marker for 2, u3, a marker for 1, and u5.
  size_t dropped = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!keep[i]) {
      ++dropped;
      continue;
    }
    if (dropped > 0) emit(omitted_marker(dropped));
    dropped = 0;
    emit(units[i]);
  }
  if (dropped > 0) emit(omitted_marker(dropped));
  return out;
}

void pin_boundaries(std::vector<size_t>& kept, size_t n) {
  // Indices are appended unsorted; callers run sort_unique afterwards.
  if (n == 0) return;
  if (std::find(kept.begin(), kept.end(), 0) == kept.end()) kept.push_back(0);
  if (std::find(kept.begin(), kept.end(), n - 1) == kept.end()) kept.push_back(n - 1);
}

}  // namespace quarnex_core::stages::retrieve
