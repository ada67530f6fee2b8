// Selection reads the conversation twice. For relevance it lower-cases the texts from
// the latest back (at most about 16 KB, so long conversations cost what short ones
// do), takes its content words as query terms and scores every tool by BM25F over its
// name, property names and description; any shared term gives a positive score. For
// protection it searches every text, as written, for each tool name standing as a
// whole word (no letter, digit or "_" on either side). A tool stays when it scores or
// is named; when none would stay, none is dropped.
//
// The name search runs one linear (Knuth-Morris-Pratt) scan per name and text, jumping
// with memchr to the next possible first byte, and stops for a name once it is found.
// Its total work is capped by MENTION_SCAN_BUDGET bytes: requests with hundreds of
// thousands of tools and megabytes of text would otherwise cost their product; past
// the cap the remaining names count as not named, which can only drop tools that also
// scored nothing.
#include "stages/tool_definitions/stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "json/pointer.h"
#include "provider/content_view.h"
#include "provider/provider.h"
#include "provider/request_shape.h"
#include "stages/tool_definitions/first_turn.h"
#include "stages/tool_definitions/tool_schema.h"
#include "text/case_map.h"
#include "text/char_class.h"
#include "text/utf8.h"
#include "text/whole_word.h"
#include "text/word_break.h"

namespace quarnex_core::stages::tool_definitions {
namespace {

// The query text stops growing once the text before its last separator exceeds this.
constexpr size_t QUERY_TEXT_CAP = 16382;
// The stop-word language is judged on this many leading bytes of the query text.
constexpr size_t STOPWORD_SAMPLE_BYTES = 2048;
constexpr size_t MIN_PIECE_BYTES = 2;
constexpr double NAME_WEIGHT = 4.0;
constexpr double PROPERTY_WEIGHT = 2.0;
constexpr double DESCRIPTION_WEIGHT = 1.0;
constexpr double LENGTH_B = 0.75;
constexpr double AVERAGE_LENGTH_FLOOR = 1.0;
constexpr double SATURATION_K1 = 1.2;
constexpr uint64_t MENTION_SCAN_BUDGET = uint64_t{1} << 27;
// Where a tool keeps its parameter schema, in the order they are read: Anthropic's
// "input_schema", the OpenAI and Google "parameters", and Google's
// "parametersJsonSchema" (a full JSON Schema in place of the OpenAPI subset).
constexpr std::string_view SCHEMA_KEYS[] = {"input_schema", "parameters", "parametersJsonSchema"};

bool is_word_char(char32_t c) { return c == '_' || text::is_alphanumeric(c); }

const json::Value* member(const json::Value& value, std::string_view key) {
  return value.is_object() ? value.get(key) : nullptr;
}

// Lower-cased conversation texts, latest first, capped at about QUERY_TEXT_CAP bytes.
std::string query_text(const std::vector<const std::string*>& texts) {
  std::string query;
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
    text::append_lower(**it, query);
    const bool full = query.size() > QUERY_TEXT_CAP;
    query.push_back(' ');
    if (full) break;
  }
  return query;
}

// The leading STOPWORD_SAMPLE_BYTES of the query, or all of it when that cut would
// fall inside a character.
std::string_view stopword_sample(std::string_view query) {
  if (query.size() <= STOPWORD_SAMPLE_BYTES) return query;
  if (text::is_continuation_byte(static_cast<unsigned char>(query[STOPWORD_SAMPLE_BYTES]))) return query;
  return query.substr(0, STOPWORD_SAMPLE_BYTES);
}

// What selection knows of one tool descriptor besides its name and description.
struct ToolEntry {
  Bag properties;
  // A provider's built-in tool (Responses "web_search_preview", "file_search", …;
  // Anthropic server tools with versioned types such as "bash_20250124"): it gives the
  // agent a capability that no conversation text names, so selection never drops it.
  bool built_in = false;
};

// Whether a tool element (not a Google declaration list) is a built-in tool: it has a
// "type" other than the ones of caller-defined tools, or no function name at all.
bool is_built_in(const json::Value& tool, const provider::ToolDescriptor& descriptor) {
  if (descriptor.name.empty()) return true;
  const json::Value* type = member(tool, "type");
  if (type == nullptr || !type->is_string()) return false;
  const std::string& t = type->as_string();
  return t != "function" && t != "custom";
}

// One entry per tool descriptor, in descriptor order: a Google-style entry declares
// several functions; elsewhere one tool is one element, its schema under "function"
// (Chat Completions) or on the element itself. Google built-in tools have no
// descriptor and so no entry.
std::vector<ToolEntry> tool_entries(const json::Value& body, quarnex_core::Provider kind,
                                    const std::vector<provider::ToolDescriptor>& descriptors,
                                    const text::StopwordSet& stopwords) {
  std::vector<ToolEntry> entries;
  const json::Value* tools = provider::tool_definitions(body);
  if (tools == nullptr || !tools->is_array()) return entries;
  for (const json::Value& tool : tools->as_array()) {
    const json::Value* declarations = provider::function_declarations(tool);
    if (declarations != nullptr && declarations->is_array()) {
      for (const json::Value& declaration : declarations->as_array()) {
        entries.push_back(ToolEntry{.properties = prop_name_bag(declaration, stopwords), .built_in = false});
      }
      continue;
    }
    if (kind == quarnex_core::Provider::Google) continue;
    const json::Value* function = member(tool, "function");
    ToolEntry entry{prop_name_bag(function != nullptr && function->is_object() ? *function : tool, stopwords)};
    const size_t k = entries.size();
    entry.built_in = k < descriptors.size() && is_built_in(tool, descriptors[k]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void add_string(const json::Value* value, hash::StringSet& out) {
  if (value != nullptr && value->is_string()) out.insert(value->as_string());
}

// The name a tool choice entry names: Chat Completions {"type":"function","function":
// {"name":…}}, Responses {"type":"function","name":…}, Anthropic {"type":"tool",
// "name":…}, and the "custom" forms.
void add_named_choice(const json::Value& choice, hash::StringSet& out) {
  if (!choice.is_object()) return;
  add_string(json::resolve(choice, "/function/name"), out);
  add_string(json::resolve(choice, "/custom/name"), out);
  add_string(choice.get("name"), out);
}

// The tools the request itself forces or allows by name; the provider rejects a
// request whose tool choice names a tool that is not defined.
hash::StringSet chosen_tool_names(const json::Value& body) {
  hash::StringSet names;
  if (!body.is_object()) return names;
  if (const json::Value* choice = body.get("tool_choice"); choice != nullptr && choice->is_object()) {
    add_named_choice(*choice, names);
    // OpenAI "allowed_tools": the list sits under "allowed_tools" (Chat Completions) or
    // on the choice itself (Responses).
    for (const char* list : {"/allowed_tools/tools", "/tools"}) {
      const json::Value* tools = json::resolve(*choice, list);
      if (tools == nullptr || !tools->is_array()) continue;
      for (const json::Value& tool : tools->as_array()) add_named_choice(tool, names);
    }
  }
  for (const char* list : {"/toolConfig/functionCallingConfig/allowedFunctionNames",
                           "/tool_config/function_calling_config/allowed_function_names"}) {
    const json::Value* allowed = json::resolve(body, list);
    if (allowed == nullptr || !allowed->is_array()) continue;
    for (const json::Value& name : allowed->as_array()) add_string(&name, names);
  }
  return names;
}

// The names, among the descriptors', that some text writes as a whole word.
hash::StringViewSet mentioned_names(const std::vector<const std::string*>& texts,
                                    const std::vector<provider::ToolDescriptor>& descriptors) {
  hash::StringViewSet mentioned;
  std::vector<std::pair<std::string_view, text::WholeWordSearch>> searches;
  {
    hash::StringViewSet distinct;
    for (const provider::ToolDescriptor& d : descriptors) {
      if (!d.name.empty() && distinct.insert(d.name).second) {
        searches.emplace_back(d.name, text::WholeWordSearch(d.name, is_word_char));
      }
    }
  }
  uint64_t budget = MENTION_SCAN_BUDGET;
  for (const std::string* content : texts) {
    if (mentioned.size() >= descriptors.size() || searches.empty()) break;
    const std::string_view text = *content;
    for (size_t k = 0; k < searches.size();) {
      if (budget < text.size()) return mentioned;
      budget -= text.size();
      if (searches[k].second.find(text) != std::string_view::npos) {
        mentioned.insert(searches[k].first);
        searches[k] = std::move(searches.back());
        searches.pop_back();
      } else {
        ++k;
      }
    }
  }
  return mentioned;
}

void minify_schemas(json::Value& holder, uint64_t max_desc_chars) {
  if (!holder.is_object()) return;
  for (std::string_view key : SCHEMA_KEYS) {
    if (json::Value* schema = holder.get(key)) tool_definitions::minify_value(*schema, max_desc_chars);
  }
}

class ToolStage final : public gate::Transform {
 public:
  explicit ToolStage(ToolSettings settings) : settings_(settings) {}

  std::string_view name() const override { return settings_.tool_trim_desc ? "tool_trim" : "tools"; }
  gate::GateKind gate_kind() const override { return gate::GateKind::TokenGated; }
  gate::Scope scope() const override { return gate::Scope::ToolDefinitions; }

  Status apply(ir::Request& request, const provider::Provider& provider) const override {
    if (settings_.tool_select && is_first_turn(request.body)) select_tools(request, provider);
    if (settings_.tool_minify_schema) minify_all(request.body);
    if (settings_.tool_trim_desc) provider.truncate_tool_descriptions(request, settings_.tool_max_desc_chars);
    return Ok{};
  }

 private:
  void select_tools(ir::Request& request, const provider::Provider& provider) const {
    const std::vector<provider::ToolDescriptor> descriptors = provider.tool_descriptors(request);
    if (descriptors.size() <= 1) return;
    const provider::ContentView view(request, provider);
    std::vector<const std::string*> texts;
    for (const provider::ContentText& content : view.texts()) {
      if (const std::string* text = provider::text_of(std::as_const(request), content)) texts.push_back(text);
    }
    const std::string query = query_text(texts);
    const text::StopwordSet& stopwords = text::stopword_set(stopword_sample(query));
    const WordSet terms = content_words(query, stopwords);
    if (terms.empty()) return;

    std::vector<ToolEntry> entries = tool_entries(request.body, provider.kind(), descriptors, stopwords);
    std::vector<ToolDoc> docs;
    docs.reserve(descriptors.size());
    for (size_t k = 0; k < descriptors.size(); ++k) {
      ToolDoc doc;
      doc.name = bag(content_words(text::to_lower(descriptors[k].name), stopwords));
      if (k < entries.size()) doc.properties = std::move(entries[k].properties);
      doc.description = bag(content_words(text::to_lower(descriptors[k].description), stopwords));
      docs.push_back(std::move(doc));
    }
    const std::vector<double> scores = bm25f_scores(terms, docs);
    const hash::StringViewSet mentioned = mentioned_names(texts, descriptors);

    std::vector<bool> keep(descriptors.size());
    bool any = false;
    for (size_t k = 0; k < descriptors.size(); ++k) {
      keep[k] = scores[k] > 0 || mentioned.contains(descriptors[k].name);
      any = any || keep[k];
    }
    if (!any) return;
    // Built-in tools and the tools the tool choice names are kept whatever they score;
    // they do not count towards "some tool would stay".
    const hash::StringSet chosen = chosen_tool_names(request.body);
    for (size_t k = 0; k < descriptors.size(); ++k) {
      if ((k < entries.size() && entries[k].built_in) || chosen.contains(descriptors[k].name)) keep[k] = true;
    }
    provider.retain_tools(request, keep);
  }

  void minify_all(json::Value& body) const {
    json::Value* tools = provider::tool_definitions(body);
    if (tools == nullptr || !tools->is_array()) return;
    const uint64_t max = settings_.tool_max_desc_chars;
    for (json::Value& tool : tools->as_array()) {
      json::Value* declarations = provider::function_declarations(tool);
      if (declarations != nullptr && declarations->is_array() && !declarations->as_array().empty()) {
        for (json::Value& declaration : declarations->as_array()) minify_schemas(declaration, max);
        continue;
      }
      if (declarations != nullptr && declarations->is_array()) continue;  // an empty declaration list
      json::Value* function = tool.is_object() ? tool.get("function") : nullptr;
      minify_schemas(function != nullptr && function->is_object() ? *function : tool, max);
    }
  }

  ToolSettings settings_;
};

}  // namespace

WordSet content_words(std::string_view text, const text::StopwordSet& stopwords) {
  WordSet words;
  text::WordSegmenter segmenter(text);
  while (const std::optional<text::WordSegment> segment = segmenter.next()) {
    if (!segment->has_alphanumeric) continue;
    std::string_view rest = segment->text;
    while (true) {
      const size_t cut = rest.find('_');
      const std::string_view piece = rest.substr(0, cut);
      if (piece.size() >= MIN_PIECE_BYTES && !stopwords.contains(piece) && !words.contains(piece)) {
        words.emplace(piece);
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return words;
}

Bag bag(const WordSet& words) {
  Bag out;
  out.reserve(words.size());
  for (const std::string& word : words) out.push_back(BagEntry{word, 1});
  return out;
}

Bag prop_name_bag(const json::Value& holder, const text::StopwordSet& stopwords) {
  const json::Value* properties = nullptr;
  for (std::string_view key : SCHEMA_KEYS) {
    const json::Value* schema = member(holder, key);
    if (schema != nullptr && (properties = member(*schema, "properties")) != nullptr) break;
  }
  if (properties == nullptr || !properties->is_object()) return {};
  std::string joined;
  bool first = true;
  for (const json::Member& m : properties->as_object()) {
    if (!first) joined.push_back(' ');
    first = false;
    joined += m.key;
  }
  return bag(content_words(text::to_lower(joined), stopwords));
}

std::vector<double> bm25f_scores(const WordSet& query_terms, const std::vector<ToolDoc>& docs) {
  const size_t n = docs.size();
  std::vector<double> scores(n, 0.0);
  if (n == 0) return scores;
  const double weights[3] = {NAME_WEIGHT, PROPERTY_WEIGHT, DESCRIPTION_WEIGHT};
  auto fields = [](const ToolDoc& d) { return std::array<const Bag*, 3>{&d.name, &d.properties, &d.description}; };
  double average[3] = {0, 0, 0};
  for (const ToolDoc& d : docs) {
    const auto f = fields(d);
    for (int i = 0; i < 3; ++i) average[i] += static_cast<double>(f[i]->size());
  }
  for (double& a : average) a = std::max(AVERAGE_LENGTH_FLOOR, a / static_cast<double>(n));

  // Per document, the weighted, length-normalised frequency of each query term it
  // holds; document frequencies follow from the same pass.
  std::vector<hash::StringViewMap<double>> weighted(n);
  hash::StringViewMap<uint64_t> document_frequency;
  for (size_t k = 0; k < n; ++k) {
    const auto f = fields(docs[k]);
    for (int i = 0; i < 3; ++i) {
      const double normaliser = LENGTH_B * static_cast<double>(f[i]->size()) / average[i] + (1.0 - LENGTH_B);
      for (const BagEntry& entry : *f[i]) {
        auto term = query_terms.find(entry.term);
        if (term == query_terms.end()) continue;
        auto [slot, added] = weighted[k].try_emplace(*term, 0.0);
        if (added) ++document_frequency[*term];
        slot->second += weights[i] * entry.count / normaliser;
      }
    }
  }
  for (size_t k = 0; k < n; ++k) {
    // Summed in term order: the table's own order changes from process to process,
    // and so would the last bits of the score.
    std::vector<std::pair<std::string_view, double>> terms(weighted[k].begin(), weighted[k].end());
    std::sort(terms.begin(), terms.end());
    for (const auto& [term, w] : terms) {
      if (w <= 0) continue;
      const double df = static_cast<double>(document_frequency[term]);
      const double idf = std::max(0.0, std::log((static_cast<double>(n) - df + 0.5) / (df + 0.5) + 1.0));
      scores[k] += w * idf / (w + SATURATION_K1);
    }
  }
  return scores;
}

std::unique_ptr<gate::Transform> make_tool_stage(ToolSettings settings) {
  return std::make_unique<ToolStage>(settings);
}

}  // namespace quarnex_core::stages::tool_definitions
