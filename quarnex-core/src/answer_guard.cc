// Passages are the spans between line breaks, JSON brackets and sentence ends, so that
// a long line of minified JSON or prose still yields passages a row or a sentence
// long. Each is lexed once; only the counts of the question's content words are kept
// (document frequency, passage length, term frequency), and BM25 (k1 = 1.2, b = 0.75)
// ranks the passages that hold any of them. A guarded passage brings along the lines
// that head its section (the nearest lines above it with less indentation, then the
// enclosing outline or Markdown headings), found by a bounded walk upwards.
//
// A passage survives a stage when its words occur adjacent and in order in the text
// afterwards, which a Knuth-Morris-Pratt search over words decides in time linear in
// the two word counts. A lost passage is put back as its whole line, at its place among
// the lines the stage kept (the kept lines are matched to the original ones in order,
// by binary search over the sorted original lines);
// a text whose lines no longer match the original is put back whole.
#include "answer_guard.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "json/pointer.h"
#include "provider/content_view.h"
#include "quality_gate.h"
#include "text/join.h"
#include "text/lex_words.h"
#include "text/lines.h"
#include "text/stopwords.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::answer_guard {
namespace {

constexpr double K1 = 1.2;
constexpr double B = 0.75;
constexpr size_t SPECIFIC_PASSAGES = 5;    // a term in at most this many passages names them
constexpr size_t MAX_SECTION_LINES = 3;    // heading lines guarded with one passage
constexpr size_t MAX_SECTION_SCAN = 4000;  // lines walked upwards to find them

std::vector<std::string_view> passages_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  const auto cut = [&](size_t end, size_t next) {
    if (end > start) out.push_back(text.substr(start, end - start));
    start = next;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '{' || c == '}' || c == '[' || c == ']') {
      cut(i, i + 1);
    } else if ((c == '.' || c == '?' || c == '!') && i + 1 < text.size() && text[i + 1] == ' ') {
      cut(i + 1, i + 1);
    }
  }
  cut(text.size(), text.size());
  return out;
}

size_t line_start(std::string_view text, size_t offset) {
  const size_t newline = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

std::string_view line_at(std::string_view text, size_t start) {
  const size_t end = text.find('\n', start);
  std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

size_t indent_of(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return n;
}

// The level of an outline ("*", "**", …) or Markdown ("#", "##", …) heading written at
// the margin; 0 for any other line.
size_t heading_level(std::string_view line) {
  if (line.empty() || (line[0] != '*' && line[0] != '#')) return 0;
  size_t n = 0;
  while (n < line.size() && line[n] == line[0]) ++n;
  return n < line.size() && line[n] == ' ' ? n : 0;
}

// Offsets of the lines that head the section of the line starting at `start`: each
// nearest line above with less indentation, then at the margin each nearest heading
// of a higher level.
std::vector<size_t> section_lines(std::string_view text, size_t start) {
  std::vector<size_t> out;
  const std::string_view own = line_at(text, start);
  size_t indent = indent_of(own);
  size_t level = indent == 0 ? heading_level(own) : 0;
  size_t at = start;
  for (size_t scanned = 0; at > 0 && scanned < MAX_SECTION_SCAN && out.size() < MAX_SECTION_LINES; ++scanned) {
    at = line_start(text, at - 1);
    const std::string_view line = line_at(text, at);
    if (text::trim_white_space(line).empty()) continue;
    const size_t i = indent_of(line);
    if (indent > 0) {
      if (i >= indent) continue;
      out.push_back(at);
      indent = i;
      level = i == 0 ? heading_level(line) : 0;
      if (i == 0 && level <= 1) break;
    } else {
      const size_t l = i == 0 ? heading_level(line) : 0;
      if (l == 0 || (level != 0 && l >= level)) continue;
      out.push_back(at);
      level = l;
      if (level == 1) break;
    }
  }
  return out;
}

struct ContextText {
  std::string pointer;
  const std::string* text;
};

// Every content string except the question turn's short texts.
std::vector<ContextText> context_texts(const ir::Request& request, const provider::Provider& adapter) {
  const provider::ContentView view(request, adapter);
  const std::optional<uint64_t> question = view.question_turn();
  std::vector<ContextText> out;
  for (const provider::ContentText& text : view.texts()) {
    const std::string* v = provider::text_of(request, text);
    if (v == nullptr) continue;
    if (text.turn == question && text::char_count(*v) < quality_gate::QUESTION_TEXT_MAX_CHARS) continue;
    out.push_back({text.pointer, v});
  }
  return out;
}

// Whether `needle` occurs as a run of adjacent words of `haystack`.
bool contains_run(const std::vector<std::string>& haystack, const std::vector<std::string>& needle) {
  if (needle.empty()) return true;
  std::vector<size_t> fallback(needle.size(), 0);
  for (size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = fallback[k - 1];
    if (needle[i] == needle[k]) ++k;
    fallback[i] = k;
  }
  for (size_t i = 0, k = 0; i < haystack.size(); ++i) {
    while (k > 0 && haystack[i] != needle[k]) k = fallback[k - 1];
    if (haystack[i] == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

struct Candidate {
  size_t text;                                  // index into the context texts
  std::string_view span;                        // the passage
  size_t length;                                // its word count
  std::vector<std::pair<size_t, size_t>> hits;  // (term, occurrences)
  double score = 0;
};

}  // namespace

std::vector<Passage> best_passages(const ir::Request& request, const provider::Provider& adapter,
                                   const std::vector<std::string>& question_words) {
  std::string question_text;
  for (const std::string& word : question_words) question_text += word + ' ';
  const text::StopwordSet& stopwords = text::stopword_set(question_text);
  std::unordered_map<std::string, size_t> term_ids;
  for (const std::string& word : question_words) {
    if (word.size() >= 2 && !stopwords.contains(word)) term_ids.emplace(word, term_ids.size());
  }
  if (term_ids.empty()) return {};

  const std::vector<ContextText> texts = context_texts(request, adapter);
  std::vector<Candidate> candidates;
  std::vector<size_t> document_frequency(term_ids.size(), 0);
  size_t passages = 0;
  size_t total_length = 0;
  std::unordered_map<size_t, size_t> counts;
  for (size_t t = 0; t < texts.size(); ++t) {
    for (const std::string_view span : passages_of(*texts[t].text)) {
      const std::vector<std::string> words = text::lex_words(span);
      if (words.empty()) continue;
      ++passages;
      total_length += words.size();
      counts.clear();
      for (const std::string& word : words) {
        if (const auto it = term_ids.find(word); it != term_ids.end()) ++counts[it->second];
      }
      if (counts.empty()) continue;
      Candidate& c = candidates.emplace_back(Candidate{t, span, words.size(), {}});
      for (const auto& [term, n] : counts) {
        c.hits.emplace_back(term, n);
        ++document_frequency[term];
      }
    }
  }
  if (candidates.empty()) return {};

  const double n = static_cast<double>(passages);
  const double average_length = static_cast<double>(total_length) / n;
  for (Candidate& c : candidates) {
    const double norm = K1 * (1 - B + B * static_cast<double>(c.length) / average_length);
    for (const auto& [term, tf] : c.hits) {
      const double df = static_cast<double>(document_frequency[term]);
      const double idf = std::log(1 + (n - df + 0.5) / (df + 0.5));
      c.score += idf * static_cast<double>(tf) * (K1 + 1) / (static_cast<double>(tf) + norm);
    }
  }
  // Each specific term, rarest first, brings its best passage; without a specific term
  // only the best passage is guarded, since a word found everywhere does not point at
  // an answer.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<size_t> specific_terms;
  for (size_t term = 0; term < document_frequency.size(); ++term) {
    if (document_frequency[term] > 0 && document_frequency[term] <= SPECIFIC_PASSAGES) specific_terms.push_back(term);
  }
  std::stable_sort(specific_terms.begin(), specific_terms.end(),
                   [&](size_t a, size_t b) { return document_frequency[a] < document_frequency[b]; });
  std::vector<size_t> chosen;
  for (const size_t term : specific_terms) {
    if (chosen.size() == MAX_PASSAGES) break;
    for (size_t k = 0; k < candidates.size(); ++k) {
      const auto& hits = candidates[k].hits;
      if (std::none_of(hits.begin(), hits.end(), [&](const auto& hit) { return hit.first == term; })) continue;
      if (std::find(chosen.begin(), chosen.end(), k) == chosen.end()) chosen.push_back(k);
      break;
    }
  }
  if (chosen.empty()) chosen.push_back(0);

  std::vector<Passage> best;
  for (const size_t k : chosen) {
    const Candidate& c = candidates[k];
    const std::string_view text = *texts[c.text].text;
    const size_t start = line_start(text, static_cast<size_t>(c.span.data() - text.data()));
    best.push_back({texts[c.text].pointer, text::lex_words(c.span), start});
    for (const size_t heading : section_lines(text, start)) {
      std::vector<std::string> words = text::lex_words(line_at(text, heading));
      if (!words.empty()) best.push_back({texts[c.text].pointer, std::move(words), heading});
    }
  }
  return best;
}

namespace {

constexpr std::string_view OMISSION_START = "[\u2026 ";
constexpr std::string_view OMISSION_END = " \u2026]";
constexpr std::string_view PARTLY_RESTORED = ", partly restored below";

// The stages' omission markers: "[… 3 lines omitted …]", "[… 2 chunk(s) omitted …]".
bool is_omission_marker(std::string_view line) {
  line = text::trim_white_space(line);
  return line.starts_with(OMISSION_START) && line.ends_with(OMISSION_END) &&
         line.find(" omitted") != std::string_view::npos;
}

// `after` with the lines of `before` that start at `lost` put back among the lines the
// stage kept, each before the first kept line that came after it (lines compare with
// surrounding white space trimmed, since stages trim the units they keep); lines with
// nothing kept after them go last. Nothing when `after` is a single line (a re-encoded
// text such as compact JSON, where a line cannot be put back).
std::optional<std::string> reinsert_lines(std::string_view before, std::string_view after,
                                          const std::vector<size_t>& lost) {
  const std::vector<std::string_view> original = text::split_lines(before);
  const std::vector<std::string_view> kept = text::split_lines(after);
  if (kept.size() < 2) return std::nullopt;
  // The original lines sorted by (trimmed text, index): a line's copies form one run
  // in index order, found by binary search (no hashing of text the caller controls).
  std::vector<size_t> starts(original.size());
  std::vector<std::pair<std::string_view, size_t>> sorted;
  for (size_t j = 0; j < original.size(); ++j) {
    starts[j] = static_cast<size_t>(original[j].data() - before.data());
    const std::string_view trimmed = text::trim_white_space(original[j]);
    if (!trimmed.empty()) sorted.emplace_back(trimmed, j);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<size_t> matched(kept.size(), SIZE_MAX);
  size_t cursor = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    const std::pair<std::string_view, size_t> key{text::trim_white_space(kept[k]), cursor};
    const auto next = std::lower_bound(sorted.begin(), sorted.end(), key);
    if (next == sorted.end() || next->first != key.first) continue;
    matched[k] = next->second;
    cursor = next->second + 1;
  }

  std::vector<size_t> lines;
  for (const size_t offset : lost) {
    lines.push_back(static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  // An omission marker in the gap a line goes back into says so, so that its count
  // does not claim the line is gone.
  std::vector<std::string> out;
  std::vector<size_t> gap_markers;  // positions in `out` of markers since the last kept line
  const auto put_back = [&](size_t line) {
    for (const size_t m : gap_markers) out[m].insert(out[m].rfind(OMISSION_END), PARTLY_RESTORED);
    gap_markers.clear();
    out.emplace_back(original[line]);
  };
  size_t next_lost = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    if (matched[k] != SIZE_MAX) {
      while (next_lost < lines.size() && lines[next_lost] <= matched[k]) {
        if (lines[next_lost] < matched[k]) put_back(lines[next_lost]);
        ++next_lost;
      }
      gap_markers.clear();
    } else if (is_omission_marker(kept[k])) {
      gap_markers.push_back(out.size());
    }
    out.emplace_back(kept[k]);
  }
  for (; next_lost < lines.size(); ++next_lost) put_back(lines[next_lost]);
  std::string text = text::join(out, "\n");
  if (!after.empty() && after.back() == '\n') text += '\n';
  return text;
}

}  // namespace

bool occurs_in(const Passage& passage, std::string_view text) {
  return contains_run(text::lex_words(text), passage.words);
}

Outcome protect(const std::vector<Passage>& passages, const ir::Request& before, ir::Request& after,
                const provider::Provider& adapter) {
  Outcome outcome;
  if (passages.empty()) return outcome;
  if (adapter.content_text_pointers(before) == adapter.content_text_pointers(after)) {
    // The lost passages of each text, by the offsets of their lines.
    std::unordered_map<std::string_view, std::vector<size_t>> lost;
    std::vector<std::string_view> order;
    for (const Passage& passage : passages) {
      const json::Value* now = json::resolve(after.body, passage.pointer);
      if (now != nullptr && now->is_string() && occurs_in(passage, now->as_string())) continue;
      auto [it, fresh] = lost.try_emplace(passage.pointer);
      if (fresh) order.push_back(passage.pointer);
      it->second.push_back(passage.line);
    }
    for (const std::string_view pointer : order) {
      json::Value* now = json::resolve(after.body, pointer);
      const json::Value* original = json::resolve(before.body, pointer);
      if (now == nullptr || original == nullptr || !original->is_string()) continue;
      std::optional<std::string> repaired;
      if (now->is_string()) repaired = reinsert_lines(original->as_string(), now->as_string(), lost[pointer]);
      *now = repaired ? json::Value(std::move(*repaired)) : *original;
      outcome.restored += lost[pointer].size();
    }
    outcome.verdict = outcome.restored == 0 ? Verdict::Kept : Verdict::Restored;
    return outcome;
  }
  // The stage moved texts: look for every passage anywhere in the context.
  std::string joined;
  for (const ContextText& text : context_texts(after, adapter)) {
    joined += *text.text;
    joined += '\n';
  }
  const std::vector<std::string> words = text::lex_words(joined);
  for (const Passage& passage : passages) {
    if (!contains_run(words, passage.words)) {
      outcome.verdict = Verdict::Reverted;
      break;
    }
  }
  return outcome;
}

}  // namespace quarnex_core::answer_guard
