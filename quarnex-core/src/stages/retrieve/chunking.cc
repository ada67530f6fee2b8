// Chunking tries paragraphs, topic segments, lines and the whole text in that order.
//
// Topic segments come from a TextTiling variant: the cosine similarity of the word
// counts of the two sentences before and the two after each gap, the depth of each
// gap below its neighbouring peaks, and boundaries at deep local maxima of depth
// where the similarity is low. Long segments are then split near their middle (in
// characters) until none of 1201 characters or more can be split with two sentences
// on each side. Peaks come from one pass each way and middle points from binary
// search over prefix sums, so the whole cut is O(s log s) in the sentence count even
// on hostile input.
#include "stages/retrieve/chunking.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "text/char_class.h"
#include "text/lex_words.h"
#include "text/line_kinds.h"
#include "text/lines.h"
#include "text/sentence_break.h"
#include "text/stopwords.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace quarnex_core::stages::retrieve {
namespace {

constexpr size_t MIN_TILING_SENTENCES = 6;
constexpr double DEPTH_CUTOFF_SIGMAS = 0.5;
constexpr double SIMILARITY_CUTOFF_SHARE = 0.6;
constexpr size_t REFINE_ABOVE_CHARS = 1200;
constexpr size_t SPLIT_SEGMENT_CHARS = 1201;

// Trimmed, non-empty pieces of `text` between occurrences of `delimiter`.
std::vector<std::string> split_trimmed(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(delimiter, start);
    const std::string_view piece =
        text::trim_white_space(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + delimiter.size();
  }
  return pieces;
}

double cosine(const WordCounts& a, const WordCounts& b) {
  double dot = 0, na = 0, nb = 0;
  for (const auto& [word, count] : a) {
    na += count * count;
    if (const auto it = b.find(word); it != b.end()) dot += count * it->second;
  }
  for (const auto& [word, count] : b) nb += count * count;
  if (na <= 0 || nb <= 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// Depth of every gap: how far its similarity lies below the highest values reached
// walking outward while the similarity does not decrease.
std::vector<double> gap_depths(const std::vector<double>& g) {
  const size_t gaps = g.size();
  std::vector<double> left(gaps), right(gaps), depth(gaps);
  for (size_t m = 0; m < gaps; ++m) left[m] = (m > 0 && g[m - 1] >= g[m]) ? left[m - 1] : g[m];
  for (size_t m = gaps; m-- > 0;) right[m] = (m + 1 < gaps && g[m + 1] >= g[m]) ? right[m + 1] : g[m];
  for (size_t m = 0; m < gaps; ++m) depth[m] = (left[m] - g[m]) + (right[m] - g[m]);
  return depth;
}

std::vector<size_t> topic_boundaries(const std::vector<double>& g) {
  const std::vector<double> depth = gap_depths(g);
  double sum = 0;
  size_t positive = 0;
  for (const double d : depth) {
    if (d > 0) {
      sum += d;
      ++positive;
    }
  }
  if (positive == 0) return {};
  const double mean = sum / static_cast<double>(positive);
  double variance = 0;
  for (const double d : depth) {
    if (d > 0) variance += (d - mean) * (d - mean);
  }
  const double cutoff = mean + DEPTH_CUTOFF_SIGMAS * std::sqrt(variance / static_cast<double>(positive));
  double g_sum = 0;
  for (const double v : g) g_sum += v;
  const double similarity_cutoff = SIMILARITY_CUTOFF_SHARE * (g_sum / static_cast<double>(g.size()));

  std::vector<size_t> boundaries;
  for (size_t w = 1; w + 1 < g.size(); ++w) {  // never the first or the last gap
    if (depth[w] >= depth[w - 1] && depth[w] >= depth[w + 1] && depth[w] > 0 && depth[w] >= cutoff &&
        g[w] <= similarity_cutoff && (boundaries.empty() || w >= boundaries.back() + 2)) {
      boundaries.push_back(w);
    }
  }
  return boundaries;
}

// Adds split points to every segment of at least SPLIT_SEGMENT_CHARS characters that
// has four or more sentences, near its middle, until no segment qualifies. Splits of
// one segment never affect another, so each segment is refined on its own.
void refine_by_size(const std::vector<size_t>& lengths, std::vector<size_t>& boundaries) {
  std::vector<size_t> c(lengths.size() + 1, 0);  // c[i]: characters of sentences 0..i-1
  for (size_t i = 0; i < lengths.size(); ++i) c[i + 1] = c[i] + lengths[i];
  if (c.back() <= REFINE_ABOVE_CHARS) return;

  std::vector<std::pair<size_t, size_t>> pending;  // segments (first, last) to examine
  size_t first = 0;
  for (const size_t b : boundaries) {
    pending.emplace_back(first, b);
    first = b + 1;
  }
  pending.emplace_back(first, lengths.size() - 1);
  while (!pending.empty()) {
    const auto [a, e] = pending.back();
    pending.pop_back();
    const size_t span = c[e + 1] - c[a];
    if (span < SPLIT_SEGMENT_CHARS || e < a + 3) continue;
    const size_t target = c[a] + span / 2;
    // Candidates k in [a+1, e-2]; c[k+1] strictly increases with k (no empty sentence).
    const auto lo = c.begin() + static_cast<std::ptrdiff_t>(a + 2);
    const auto hi = c.begin() + static_cast<std::ptrdiff_t>(e);  // one past c[e-1]
    auto it = std::lower_bound(lo, hi, target);
    size_t k;
    if (it == hi) {
      k = e - 2;
    } else {
      k = static_cast<size_t>(it - c.begin()) - 1;
      if (it != lo && target - *(it - 1) <= *it - target) --k;  // the earlier on equal distance
    }
    boundaries.push_back(k);
    pending.emplace_back(a, k);
    pending.emplace_back(k + 1, e);
  }
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
}

// Whether `line` can continue the sentence of `previous`: it starts with a letter or a
// digit, or with "(" or "[" and then one, and `previous` does not open a block with
// "{" or "[" (JSON and other data start and end lines with quotes and brackets).
bool continues_prose(std::string_view previous, std::string_view line) {
  previous = text::trim_white_space(previous);
  if (!previous.empty() && (previous.back() == '{' || previous.back() == '[')) return false;
  line = text::trim_white_space(line);
  if (!line.empty() && (line[0] == '(' || line[0] == '[')) line.remove_prefix(1);
  return !line.empty() && text::is_alphanumeric(text::decode_at(line, 0).code_point);
}

// The text with every line break inside a paragraph of prose replaced by spaces of the
// same length, so that the sentence rules read hard-wrapped prose as one flow while
// byte offsets stay those of the text. A break stays where a blank line, a heading, a
// list item, a fence or code begins or ends, and before a line of data.
std::string unwrap_paragraphs(std::string_view text) {
  std::string out(text);
  const std::vector<std::string_view> lines = text::split_lines(text);
  const std::vector<text::LineKind> kinds = text::line_kinds(lines);
  for (size_t i = 1; i < lines.size(); ++i) {
    const bool continues = kinds[i] == text::LineKind::Text && continues_prose(lines[i - 1], lines[i]) &&
                           (kinds[i - 1] == text::LineKind::Text || kinds[i - 1] == text::LineKind::ListItem);
    if (!continues) continue;
    const size_t end_of_previous = static_cast<size_t>(lines[i - 1].data() - text.data()) + lines[i - 1].size();
    const size_t start = static_cast<size_t>(lines[i].data() - text.data());
    for (size_t k = end_of_previous; k < start; ++k) out[k] = ' ';
  }
  return out;
}

}  // namespace

std::vector<std::string> sentence_chunks(std::string_view text) {
  const std::string unwrapped = unwrap_paragraphs(text);
  std::vector<std::string> sentences;
  // The unwrapped copy has the text's offsets, so each sentence is cut from the text.
  text::for_each_sentence(unwrapped, [&](std::string_view segment) {
    const size_t offset = static_cast<size_t>(segment.data() - unwrapped.data());
    const std::string_view trimmed = text::trim_white_space(text.substr(offset, segment.size()));
    if (!trimmed.empty()) sentences.emplace_back(trimmed);
  });
  return sentences;
}

WordCounts block_counts(const std::vector<std::vector<std::string>>& sentence_words, size_t first, size_t last) {
  WordCounts counts;
  for (size_t i = first; i <= last && i < sentence_words.size(); ++i) {
    for (const std::string& word : sentence_words[i]) counts[word] += 1;
  }
  return counts;
}

std::vector<std::string> texttile(const std::vector<std::string>& sentences, std::string_view text) {
  const size_t s = sentences.size();
  if (s < MIN_TILING_SENTENCES) return {};
  const text::StopwordSet& stopwords = text::stopword_set(text);
  std::vector<std::vector<std::string>> words(s);
  std::vector<size_t> lengths(s);
  for (size_t i = 0; i < s; ++i) {
    for (std::string& word : text::lex_words(sentences[i])) {
      if (text::char_count(word) > 1 && !stopwords.contains(word)) words[i].push_back(std::move(word));
    }
    lengths[i] = text::char_count(sentences[i]);
  }
  std::vector<double> g(s - 1);
  for (size_t m = 0; m + 1 < s; ++m) {
    g[m] = cosine(block_counts(words, m == 0 ? 0 : m - 1, m), block_counts(words, m + 1, std::min(s - 1, m + 2)));
  }
  std::vector<size_t> boundaries = topic_boundaries(g);
  if (boundaries.empty()) return {};
  refine_by_size(lengths, boundaries);

  std::vector<std::string> segments;
  size_t first = 0;
  boundaries.push_back(s - 1);
  for (const size_t last : boundaries) {
    std::string segment;
    for (size_t i = first; i <= last; ++i) {
      if (i > first) segment += ' ';
      segment += sentences[i];
    }
    segments.push_back(std::move(segment));
    first = last + 1;
  }
  return segments;
}

Chunks chunk_with_sep(std::string_view text) {
  if (std::vector<std::string> paragraphs = split_trimmed(text, "\n\n"); paragraphs.size() >= 2) {
    return {std::move(paragraphs), "\n\n"};
  }
  if (std::vector<std::string> topics = texttile(sentence_chunks(text), text); topics.size() >= 2) {
    return {std::move(topics), " "};
  }
  if (std::vector<std::string> lines = split_trimmed(text, "\n"); lines.size() >= 2) {
    return {std::move(lines), "\n"};
  }
  std::vector<std::string> whole;
  if (const std::string_view trimmed = text::trim_white_space(text); !trimmed.empty()) whole.emplace_back(trimmed);
  return {std::move(whole), "\n\n"};
}

}  // namespace quarnex_core::stages::retrieve
