// Sampling first keeps the rows that hold a query word found in few rows of the array
// (the rows a question names by a language, a region or an id), then the head and tail
// rows, then outliers (rows matching an error word, or holding a rare value of a
// low-cardinality field), then fills the remaining budget with the lazy greedy
// selection over the rows' word bigrams and their overlap with the question. The
// statistics are one pass of hash-map updates over the scalar members.
#include "stages/json_crush/stage.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "hash/keyed_hash.h"
#include "json/parse.h"
#include "json/pointer.h"
#include "json/print.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "select/select.h"
#include "stages/regex/regex.h"
#include "text/lex_words.h"
#include "text/stopwords.h"

namespace quarnex_core::stages::json_crush {
namespace {

constinit regex::LazyRegex ERROR_KEYWORD(
    "(?i)\\b(error|fail(?:ed|ure)?|fatal|panic|exception|denied|invalid|timeout)\\b");

bool is_scalar(const json::Value& v) { return !v.is_array() && !v.is_object(); }

uint64_t round_half_away(double x) { return static_cast<uint64_t>(std::llround(x)); }

// The rows that hold a query word found in at most a quarter of the budget's rows,
// rarest word first (ties by the word), each word's rows in order, at most `limit`.
// Each row's words are lexed as it is visited, never held for the whole array.
std::vector<uint64_t> rare_word_rows(const json::Array& rows, const QueryWords& query_words, uint64_t max_rows,
                                     uint64_t limit) {
  const text::StopwordSet& stopwords = text::stopword_set("");
  hash::StringViewMap<std::vector<uint64_t>> rows_of;
  for (const std::string& word : query_words) {
    if (word.size() >= 2 && !stopwords.contains(word)) rows_of[word];
  }
  const uint64_t rare = std::max<uint64_t>(max_rows / 4, 1);
  if (rows_of.empty()) return {};
  for (uint64_t i = 0; i < rows.size(); ++i) {
    for (const std::string& word : text::lex_words(json::to_compact(rows[i]))) {
      const auto it = rows_of.find(word);
      if (it == rows_of.end() || it->second.size() > rare) continue;
      if (it->second.empty() || it->second.back() != i) it->second.push_back(i);
    }
  }
  std::vector<std::pair<std::string_view, const std::vector<uint64_t>*>> words;
  for (const auto& [word, word_rows] : rows_of) {
    if (!word_rows.empty() && word_rows.size() <= rare) words.emplace_back(word, &word_rows);
  }
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    return a.second->size() != b.second->size() ? a.second->size() < b.second->size() : a.first < b.first;
  });
  std::vector<uint64_t> out;
  for (const auto& [word, word_rows] : words) {
    for (const uint64_t i : *word_rows) {
      if (out.size() >= limit) return out;
      if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
    }
  }
  return out;
}

// Rows beyond the head, tail and outliers that the sampling considers at most.
constexpr uint64_t MAX_SAMPLE_CANDIDATES = 20'000;

// Texts short enough to be a question: at most 599 bytes and 3 lines.

bool is_query_sized(std::string_view text) {
  if (text.size() > 599) return false;
  size_t breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() == '\n') --breaks;
  return breaks < 3;
}

std::string note_with_counts(const std::vector<uint64_t>& counts) {
  std::string_view base = BASE_NOTE;
  while (!base.empty() && (base.back() == '\n' || base.back() == ' ')) base.remove_suffix(1);
  std::string note(base);
  note += counts.size() == 1 ? " The sampled array's original row count was: "
                             : " The sampled arrays' original row counts were: ";
  for (size_t i = 0; i < counts.size(); ++i) {
    if (i) note += ", ";
    note += std::to_string(counts[i]);
  }
  note += '.';
  return note;
}

class JsonCrushStage : public gate::Transform {
 public:
  explicit JsonCrushStage(uint64_t max_rows) : max_rows_(max_rows) {}

  std::string_view name() const override { return "json-crush"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::ToolResults; }
  bool discards_content() const override { return true; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    const provider::ContentView view(request, provider);
    const std::vector<const provider::ContentText*> texts = view.compressible();
    QueryWords query;
    for (const provider::ContentText* content : texts) {
      const std::string* v = provider::text_of(std::as_const(request), *content);
      if (v == nullptr || !is_query_sized(*v)) continue;
      for (std::string& w : text::lex_words(*v)) query.insert(std::move(w));
    }

    bool crushed_any = false;
    std::vector<uint64_t> counts;
    for (const provider::ContentText* content : texts) {
      if (content->tool_call) continue;  // what the model sent stays
      json::Value* text = json::resolve(request.body, content->pointer);
      if (text == nullptr || !text->is_string()) continue;
      Result<json::Value> parsed = json::parse(text->as_string());
      if (!parsed.ok()) continue;
      json::Value& value = *parsed;
      if (auto crushed = crush_array(value, max_rows_, query)) {
        *text = json::Value(json::to_compact(crushed->first));
        counts.push_back(crushed->second);
        crushed_any = true;
        continue;
      }
      if (!value.is_object()) continue;
      std::vector<std::pair<std::string, uint64_t>> sampled;
      for (json::Member& m : value.as_object().members()) {
        if (auto crushed = crush_array(m.value, max_rows_, query)) {
          m.value = std::move(crushed->first);
          sampled.emplace_back(m.key, crushed->second);
        }
      }
      if (sampled.empty()) continue;
      for (auto& [key, n] : sampled) value.as_object().set("_sampled_from_" + key, json::Value::number(n));
      *text = json::Value(json::to_compact(value));
      crushed_any = true;
    }
    if (crushed_any) {
      provider.add_system_instruction(request, counts.empty() ? std::string(BASE_NOTE) : note_with_counts(counts));
    }
    return Ok{};
  }

 private:
  uint64_t max_rows_;
};

}  // namespace

void collect_scalar_values(const json::Value& value, std::string& out) {
  switch (value.type()) {
    case json::Type::String:
      out += value.as_string();
      out += ' ';
      break;
    case json::Type::Number:
    case json::Type::Bool:
      out += json::to_compact(value);
      out += ' ';
      break;
    case json::Type::Null:
      break;
    case json::Type::Array:
      for (const json::Value& v : value.as_array()) collect_scalar_values(v, out);
      break;
    case json::Type::Object:
      for (const json::Member& m : value.as_object()) collect_scalar_values(m.value, out);
      break;
  }
}

std::optional<std::pair<json::Value, uint64_t>> crush_array(const json::Value& value, uint64_t max_rows,
                                                            const QueryWords& query_words) {
  if (!value.is_array()) return std::nullopt;
  const json::Array& rows = value.as_array();
  const uint64_t b = rows.size();
  const uint64_t m = max_rows;
  if (b <= m || !std::all_of(rows.begin(), rows.end(), [](const json::Value& r) { return r.is_object(); })) {
    return std::nullopt;
  }
  std::vector<bool> kept(b, false);
  uint64_t kept_count = 0;
  auto keep = [&](uint64_t i) {
    if (!kept[i]) {
      kept[i] = true;
      ++kept_count;
    }
  };

  // Rows the question names by a rare word, leaving room for the first and last row.
  if (!query_words.empty()) {
    for (const uint64_t i : rare_word_rows(rows, query_words, m, m >= 3 ? m - 2 : m)) keep(i);
  }

  // Head and tail. After rows kept for the question they fill only what the budget
  // still holds, the last row and the first rows first; otherwise all of both.
  const bool named = kept_count > 0;
  const uint64_t h = std::max<uint64_t>(1, std::min(round_half_away(0.6 * static_cast<double>(m)), b));
  const uint64_t t = std::min(std::max<uint64_t>(1, round_half_away(0.2 * static_cast<double>(m))), b - h);
  if (named && t > 0 && kept_count < m) keep(b - 1);
  for (uint64_t i = 0; i < h && (!named || kept_count < m || kept[i]); ++i) keep(i);
  for (uint64_t i = b - t; i < b; ++i) {
    if (!named || kept_count < m) keep(i);
  }

  // Value statistics: occurrences of each (key, value text) and each key's cardinality.
  // A key with more than max_cardinality distinct values never marks an outlier, so
  // its counting stops there (an id column would otherwise hold every row's value).
  const uint64_t max_cardinality = std::min<uint64_t>(std::max<uint64_t>(b / 10, 2), 24);
  const uint64_t max_occurrences = std::max<uint64_t>(b / 20, 1);
  struct KeyValues {
    hash::StringMap<uint64_t> counts;
    bool too_many = false;  // more than max_cardinality distinct values
  };
  hash::StringMap<KeyValues> occurrences;
  for (const json::Value& row : rows) {
    for (const json::Member& member : row.as_object()) {
      if (!is_scalar(member.value)) continue;
      KeyValues& values = occurrences[member.key];
      if (values.too_many) continue;
      ++values.counts[json::to_compact(member.value)];
      if (values.counts.size() > max_cardinality) {
        values.too_many = true;
        hash::StringMap<uint64_t>().swap(values.counts);
      }
    }
  }
  // Row texts are printed when needed rather than held for every row.
  auto is_outlier = [&](uint64_t i) {
    if (ERROR_KEYWORD->is_match(json::to_compact(rows[i]))) return true;
    for (const json::Member& member : rows[i].as_object()) {
      if (!is_scalar(member.value)) continue;
      const KeyValues& key_values = occurrences.at(member.key);
      if (key_values.too_many) continue;
      const auto& values = key_values.counts;
      uint64_t cardinality = values.size();
      if (cardinality < 2 || cardinality > max_cardinality) continue;
      if (values.at(json::to_compact(member.value)) <= max_occurrences) return true;
    }
    return false;
  };
  for (uint64_t i = 0; i < b && kept_count < m; ++i) {
    if (!kept[i] && is_outlier(i)) keep(i);
  }

  // Sample the rest for coverage and relevance.
  if (kept_count < m) {
    // Past MAX_SAMPLE_CANDIDATES rows the candidates are an evenly spaced subset:
    // the selection's cost (its feature maps, the rows' words) stays bounded on
    // arrays of millions of rows, and a sample of a few dozen rows loses nothing by it.
    const uint64_t unkept = b - kept_count;
    const uint64_t stride = (unkept + MAX_SAMPLE_CANDIDATES - 1) / MAX_SAMPLE_CANDIDATES;
    std::vector<uint64_t> candidates;
    std::vector<select::Item> items;
    candidates.reserve(std::min(unkept, MAX_SAMPLE_CANDIDATES));
    items.reserve(std::min(unkept, MAX_SAMPLE_CANDIDATES));
    uint64_t seen = 0;
    for (uint64_t i = 0; i < b; ++i) {
      if (kept[i] || seen++ % stride != 0) continue;
      double relevance = 0;
      if (!query_words.empty()) {
        for (const std::string& w : text::lex_words(json::to_compact(rows[i]))) relevance += query_words.count(w);
      }
      std::string scalars;
      collect_scalar_values(rows[i], scalars);
      candidates.push_back(i);
      items.push_back(select::Item::from_text(scalars, 1, relevance));
    }
    for (size_t chosen : select::select(items, static_cast<size_t>(m - kept_count), 0.5)) keep(candidates[chosen]);
  }

  json::Array sample;
  sample.reserve(kept_count);
  for (uint64_t i = 0; i < b; ++i) {
    if (kept[i]) sample.push_back(rows[i]);
  }
  return std::make_pair(json::Value(std::move(sample)), b);
}

std::unique_ptr<gate::Transform> make_json_crush_stage(uint64_t max_rows) {
  return std::make_unique<JsonCrushStage>(max_rows);
}

}  // namespace quarnex_core::stages::json_crush
